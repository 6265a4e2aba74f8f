/*
 * Turns a module's factory into a saver that has passed its own check. Instantiate gets the
 * factory through the virtual SaverFactory, so every kind of module shares the same checks; Linked
 * just stores a function pointer.
 */
#include "host/core/Module.h"

namespace host {

namespace {

class Linked final : public Module {
public:
    Linked(const std::string& name, Factory factory) : fName(name), fFactory(factory) {}
    const std::string& Name() const override { return fName; }
    Factory SaverFactory() const override { return fFactory; }

private:
    std::string fName;
    Factory fFactory;
};

}  // namespace

Module::~Module()
{
}

BScreenSaver* Module::Instantiate(BMessage* message, std::string* error)
{
    BScreenSaver* saver = SaverFactory()(message, 0);
    if (saver == nullptr) {
        *error = "instantiate_screen_saver in " + Name() + " made no saver";
        return nullptr;
    }
    // A saver that fails here is deleted at once, leaving the caller nothing to free.
    if (saver->InitCheck() != B_OK) {
        delete saver;
        *error = "the saver of " + Name() + " failed to initialise";
        return nullptr;
    }
    return saver;
}

std::unique_ptr<Module> LinkedModule(const std::string& name, Module::Factory factory)
{
    return std::make_unique<Linked>(name, factory);
}

}  // namespace host
