// Linked into every test program of the sanitizer build: the leak check
// runs when the last test has ended, before the exit handlers, in place of
// the check at exit. Programs that drew through the software OpenGL driver
// end its worker thread and unload it in those handlers, and the checker's
// walk over the threads can crash on what that leaves half done (the
// tests have passed by then, and the crash makes the program fail).
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public testing::Environment {
public:
  void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] testing::Environment *const g_leakCheck =
    testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace
