#include "app/Startup.h"
#include "platform/forms/TApplication.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    return Startup::Run(application);
}
