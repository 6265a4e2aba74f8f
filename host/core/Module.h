// A screen-saver add-on as the host holds it. Whatever kind it is, it gives
// the host the module's factory, and is let go of when destroyed:
//   - a file the platform's loader opens: ElfModule (host/linux/ElfModule.h, Linux);
//   - linked into the program, its factory given at link time: LinkedModule
//     (below; a Windows .scr, a browser page with the module built in);
//   - a browser side module, loaded by the page (host/web/).
#pragma once

#include <ScreenSaver.h>

#include <memory>
#include <string>

namespace host {

class Module {
public:
    typedef BScreenSaver* (*Factory)(BMessage*, image_id);

    virtual ~Module();

    // What messages call the module (its file's name, escaped).
    virtual const std::string& Name() const = 0;
    virtual Factory SaverFactory() const = 0;

    // A new saver from the factory; nullptr with a reason in error.
    BScreenSaver* Instantiate(BMessage* message, std::string* error);
};

// A module linked into the program.
std::unique_ptr<Module> LinkedModule(const std::string& name, Module::Factory factory);

}  // namespace host
