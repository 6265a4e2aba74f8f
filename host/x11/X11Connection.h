// One connection to the X server, with the error handling a screen saver
// needs: X errors are recorded instead of printed, and a lost connection
// marks the connection dead instead of ending the process from inside Xlib.
#pragma once

#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace host {

struct X11Error {
    int code = 0;            // 0: none
    int request = 0;         // major opcode of the failed request
    unsigned long resource = 0;
};

class X11Connection {
public:
    // DISPLAY from the environment; nullptr with a one-line reason.
    static std::unique_ptr<X11Connection> Open(std::string* error);
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* Get() const { return fDisplay; }
    // The display's name as messages show it: escaped, and shortened when long.
    const std::string& Name() const { return fName; }
    int Fd() const;
    unsigned long Root() const;

    // The server went away; nothing more may be asked of it.
    bool Lost() const { return fLost; }
    std::string LostMessage() const;

    // Runs the requests made between Begin and End synchronously and returns
    // the first error they caused (code 0 when none). Traps do not nest.
    void BeginTrap();
    X11Error EndTrap();

    // The first error of an asynchronous request since the last call.
    X11Error TakeError();

    // Files an error Xlib reported on display with the connection it came on.
    static void Caught(Display* display, const X11Error& error);

    // Extensions; false when missing or turned off by the environment.
    bool HasShm() const { return fShm; }
    int ShmCompletionType() const { return fShmCompletion; }
    bool HasPresent() const { return fPresent; }
    int PresentOpcode() const { return fPresentOpcode; }

private:
    X11Connection(Display* display, const std::string& name);
    static void OnLost(Display* display, void* self);

    Display* fDisplay;
    std::string fName;
    bool fLost = false;
    bool fTrapping = false;
    X11Error fTrapped;
    X11Error fAsync;
    bool fShm = false;
    int fShmCompletion = -1;
    bool fPresent = false;
    int fPresentOpcode = -1;
};

}  // namespace host
