/*
 * Maps a text number to a fixed string by plain array indexing, so an entry's position is its
 * number. The named numbers in the header depend on that order: 52 to 55 are the product name,
 * Yes, No and OK, and the installer's 15 strings run from 27 to 41. An entry added or removed in
 * the middle would shift the later ones away from their names. Long entries are adjacent literals
 * which the compiler joins, so a lost comma would merge two entries and cause the same shift.
 */
#include "net/const/consttxtemb.h"

#include "base/os/exe/errdump/errassert.h"

// English entries; the localized variants come with the constant tables.
static const char *const s_textEmbs[TEXTEMBS] = {
    // 0 to 26: download windows.
    "Yolvane is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Yolvane from its current location",
    "> Reinstall Yolvane to its current location",
    "> Uninstall Yolvane",
    "> Patch Yolvane",
    "Repairing data archive...",
    "Unable To Connect\n\nYolvane is unable to connect to the Quorlith network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Yolvane to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    "Unable To Open Archive File\n\nYolvane is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is "
    "currently using it.",
    "Already Running\n\nYolvane is unable to start because another copy is already running on "
    "this computer, or because the application has insufficient rights to successfully "
    "detect whether another copy is already running on this computer.",
    "Change...",
    "OK",
    "Connecting to Quorlith",
    "Connecting to Quorlith...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    // 27 to 41: installer strings.
    "Yolvane",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Yolvane Web Site",
    "Yolvane Support Web Site",
    "https://www.yolvane.com/",
    "https://www.yolvane.com/support/support.html",
    "The location you've chosen to install Yolvane is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location "
    "or free additional disk space to proceed with installation.",
    "Uninstall Successful",
    // 42 to 51: crash dialog.
    "&Send report to Quorlith",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Quorlith. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Quorlith. Your help is appreciated!",
    "An error prevented your email from being sent to Quorlith!",
    "Cancel send:%u",
    "Sho&w details >>",
    // 52 to 59: alert windows.
    "Yolvane",
    "Yes",
    "No",
    "OK",
    // 56 to 59: messages of the UI, not needed before it exists.
    "", "", "", "",
    // 60 to 71: reserved.
    "", "", "", "", "", "", "", "", "", "", "", "",
};

// Returns the entry as stored, with its placeholders unfilled. A caller that formats it must pass
// arguments matching that entry: number 17, for example, takes three unsigned values, two for the
// megabytes and one for the speed. Numbers 22 and 23 are the singular and plural of one message,
// and choosing between them is left to the caller.
const char *ConstTxtEmbGet(uint32_t textEmb) {
  ASSERT(textEmb < TEXTEMBS);
  // The pointer refers to a string literal: it stays valid for the whole run and must be neither
  // freed nor written to.
  return s_textEmbs[textEmb];
}
