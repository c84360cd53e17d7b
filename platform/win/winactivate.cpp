// Finding and raising another program's window on the X display: the
// window manager's client list, each client's class, title and process.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/win/win.h"
#include "platform/win/win_internal.h"

#include <SDL2/SDL_syswm.h>

namespace {

// A property of 8- or 32-bit items; the caller frees it with XFree.
unsigned char *GetProperty(Display *dpy, Window w, Atom property, Atom type,
                           unsigned long *items) {
  // Stays None when the window lacks the property, even though the call itself succeeds, so both
  // are tested. A property that is empty or of another type can still give a non-null pointer with
  // zero items.
  Atom actual = None;
  int format = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  *items = 0;
  // The length counts 32-bit units, so at most 65536 * 4 = 262144 bytes are read and a longer
  // property is cut there. False leaves the property on the window.
  if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, type, &actual, &format, items,
                         &after, &data) != Success ||
      actual == None) {
    if (data)
      XFree(data);
    *items = 0;
    return nullptr;
  }
  return data;
}

std::string Title(Display *dpy, Window w) {
  unsigned long items = 0;
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  if (unsigned char *name = GetProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), utf8,
                                        &items)) {
    std::string title((const char *)name, items);
    XFree(name);
    return title;
  }
  // Reached only when the window has no _NET_WM_NAME; with neither property the title is empty.
  if (unsigned char *name = GetProperty(dpy, w, XA_WM_NAME, XA_STRING, &items)) {
    std::string title((const char *)name, items);
    XFree(name);
    return title;
  }
  return std::string();
}

// Compares bytes, case included, over the prefix's length: "Foo" accepts "FooBar" but not
// "foobar". An empty prefix accepts each window that has a class.
bool ClassBegins(Display *dpy, Window w, const std::string &prefix) {
  XClassHint hint = {};
  if (!XGetClassHint(dpy, w, &hint))
    return false;
  bool match = hint.res_class && !strncmp(hint.res_class, prefix.c_str(), prefix.size());
  // Xlib allocates the two strings separately, so each needs its own XFree, after the comparison
  // has read it.
  if (hint.res_name)
    XFree(hint.res_name);
  if (hint.res_class)
    XFree(hint.res_class);
  return match;
}

bool OwnedByUs(Display *dpy, Window w) {
  unsigned long items = 0;
  unsigned char *pid = GetProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL,
                                   &items);
  // Xlib hands over 32-bit items as unsigned longs, whatever the size of a long, hence the cast. A
  // window that states no process counts as not ours.
  bool ours = pid && items == 1 && (pid_t)*(unsigned long *)pid == getpid();
  if (pid)
    XFree(pid);
  return ours;
}

void Raise(Display *dpy, Window w) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // asked for by the user's action in another program
  e.xclient.data.l[1] = CurrentTime;
  // Sent to the root with the substructure masks, the event reaches the window manager, which
  // selects for them there.
  XSendEvent(dpy, DefaultRootWindow(dpy), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XMapRaised(dpy, w);
  XFlush(dpy);
}

}  // namespace

void WinSdlSetXClass(SDL_Window *window, const char16_t *className) {
  SDL_SysWMinfo info;
  // SDL checks this version to learn the struct's layout and fails the query if it isn't filled in
  // first.
  SDL_VERSION(&info.version);
  if (!className || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return;
  std::string cls = WinToUtf8(className);
  // Instance name and class get the same text; ClassBegins compares the class. cls must outlive
  // the XSetClassHint call, as the hint only points into it.
  XClassHint hint = {(char *)cls.c_str(), (char *)cls.c_str()};
  XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

// Uses a display connection of its own, closed before returning. True means a matching window was
// found and asked to rise, not that it has come to the front.
bool WinActivateOtherWindow(const char16_t *classPrefix, const char16_t *title) {
  if (!classPrefix || !title)
    return false;
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy)
    return false;
  std::string prefix = WinToUtf8(classPrefix), wanted = WinToUtf8(title);
  // The window manager's list of managed windows; without a window manager,
  // the root's children.
  unsigned long count = 0;
  Window *clients = (Window *)GetProperty(dpy, DefaultRootWindow(dpy),
                                          XInternAtom(dpy, "_NET_CLIENT_LIST", False),
                                          XA_WINDOW, &count);
  Window *children = nullptr;
  if (!clients) {
    Window root = 0, parent = 0;
    unsigned int n = 0;
    // If this fails too, count stays 0 and the loop below doesn't run.
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
      count = n;
  }
  // Only one of the two lists is ever fetched, so the single XFree below covers both cases.
  Window *list = clients ? clients : children;
  bool found = false;
  for (unsigned long i = 0; i < count && !found; ++i) {
    // The title must match exactly, the class only by its beginning. The process test keeps this
    // program from picking a window of its own.
    if (ClassBegins(dpy, list[i], prefix) && Title(dpy, list[i]) == wanted &&
        !OwnedByUs(dpy, list[i])) {
      Raise(dpy, list[i]);
      found = true;
    }
  }
  if (list)
    XFree(list);
  XCloseDisplay(dpy);
  return found;
}
