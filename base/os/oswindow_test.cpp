#include "base/os/oswindow.h"

#include <gtest/gtest.h>
