#include "app/vormlift_app.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    using namespace vormlift;
    const auto files = MakeFileSystem();
    const auto desktop = MakeDesktop();
    const auto process = MakeProcess(argc, argv);
    CVormliftApp app(PlatformServices{*files, *desktop, *process});
    app.InitInstance();
    return 0;
}
