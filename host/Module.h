// A loaded screen-saver add-on: opened, its factory found, closed on destruction.
#pragma once

#include <ScreenSaver.h>

#include <memory>
#include <string>

namespace host {

class Module {
public:
    // Loads path; nullptr with a one-line reason in error.
    static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
    ~Module();

    // A new saver from the factory; nullptr with a reason in error.
    BScreenSaver* Instantiate(BMessage* message, std::string* error);

    const std::string& Path() const { return fPath; }

private:
    typedef BScreenSaver* (*Factory)(BMessage*, image_id);

    Module(const std::string& path, void* handle, Factory factory);

    std::string fPath;
    void* fHandle;
    Factory fFactory;
};

// The Quorvels add-on next to this program, in the build tree or installed.
std::string DefaultModulePath();

}  // namespace host
