#include "app/Startup.h"
#include "engine/ProcessProtection.h"
#include "platform/forms/TApplication.h"

int main(int argc, char** argv) {
    vm::engine::KeepSecretsInProcess();
    TApplication application(argc, argv);
    return Startup::Run(application);
}
