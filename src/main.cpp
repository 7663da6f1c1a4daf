/*
 * Starts the program: secrets protected first, then the handed key taken from the arguments before
 * Qt sees them, then startup runs.
 */
#include "app/Startup.h"
#include "engine/ProcessProtection.h"
#include "platform/display/X11Preference.h"
#include "platform/forms/TApplication.h"

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    Startup::TakeHandedKey(argc, argv);
    vm::platform::PreferX11(argc, argv);
    TApplication application(argc, argv);
    return Startup::Run(application);
}
