// Self-patching: the client replaces its own program file while it runs.
//
// A new program is written beside the running one under a temporary name
// (the program path with ".tmp", or ".000" to ".999" when that name is
// held) and started with this process's arguments. The copy, finding itself
// under a temporary name (OsPatchFinish), copies itself over the real path,
// starts that and ends; the real program then removes the leftovers. A lock
// file ("QL-Mutex-OsPatch.lock" in the runtime folder, held with flock)
// keeps two processes from patching at once: a process that applied a
// patch holds it until it ends, so the copy waits for it to be gone.
//
// A downloaded program runs only when it carries the release signature:
// callers check it with OsPatchVerifySignature before OsPatchApply.
#pragma once

#include <cstdint>

// With count 0, starts programPath (or, when that is null, empty or no file,
// the running program). With bytes, writes them as a new program beside
// that path and starts it. The caller ends the process afterwards. A
// failure to write or to start is fatal: "Unable to write patch file '%S'"
// or "Unable to execute patch file '%S'".
void OsPatchApply(const void *bytes, uint32_t count, const char16_t *programPath, bool image);
// False when this process was a patch copy that has installed itself and
// started the real program: the caller must end at once. True otherwise
// (leftovers of an earlier patch removed).
bool OsPatchFinish();
// True when the file now holds exactly those bytes, made executable. The
// bytes are written under a new name beside it and renamed over it, so that
// a kill or a power loss leaves the whole old file or the whole new one; a
// running program is replaced too. waitMs bounds the retries while the
// system calls the file busy.
bool OsPatch(const char16_t *path, const void *bytes, uint32_t count, uint32_t waitMs);
// Starts the program with this process's arguments (and "-image" when
// image is set), as an argument vector: no shell sees them.
bool OsPatchLaunch(const char16_t *programPath, bool image);
// There is no media-center shell here: nothing to restart.
void OsRelaunchMediaCenter();

// ---- Release signature ------------------------------------------------------

// The release key: "<exponent>:<modulus>", the exponent in decimal and the
// modulus in hexadecimal (at least 2048 bits), as tools/signimage.py prints
// it. Read from the environment variable YV_RELEASE_KEY, else from the
// string value "ReleaseKey" of the installation key ("Software\Quorlith\"
// and the product name; local machine, then current user). Without one, no
// update is accepted.
constexpr const char *OS_PATCH_KEY_VARIABLE = "YV_RELEASE_KEY";

enum OsPatchSignatureResult : uint32_t {
  OS_PATCH_SIGNATURE_VALID,
  OS_PATCH_SIGNATURE_NO_KEY,        // no release key set, or one that cannot be read
  OS_PATCH_SIGNATURE_INVALID,       // not made with the release key over these bytes
  OS_PATCH_SIGNATURE_OLDER_BUILD,   // validly signed, but older than the running program
};

// RSA signature with SHA-256 (PKCS #1 v1.5), big-endian, as long as the
// modulus (what `openssl dgst -sha256 -sign` makes), over the image followed
// by its build number (32-bit little-endian), so that an older signed
// program cannot pass for the current one. A program whose build is below
// this one's (ProductGetBuild) is refused once its signature holds. A
// refusal is logged with its cause.
OsPatchSignatureResult OsPatchCheckSignature(const void *image, uint32_t bytes, uint32_t build,
                                             const void *signature, uint32_t sigBytes);
// As above, with the key given as text (for tests and tools).
OsPatchSignatureResult OsPatchCheckSignatureWithKey(const char *key, const void *image,
                                                    uint32_t bytes, uint32_t build,
                                                    const void *signature, uint32_t sigBytes);
inline bool OsPatchVerifySignature(const void *image, uint32_t bytes, uint32_t build,
                                   const void *signature, uint32_t sigBytes) {
  return OsPatchCheckSignature(image, bytes, build, signature, sigBytes) ==
         OS_PATCH_SIGNATURE_VALID;
}
// The text to show when an update is refused.
const char16_t *OsPatchRefusalText(OsPatchSignatureResult result);
