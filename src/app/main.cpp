#include "app/vormlift_app.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/notification_area.h"
#include "platform/process.h"
#include "platform/version_service.h"

int main(int argc, char** argv) {
    using namespace vormlift;
    const auto files = MakeFileSystem();
    const auto desktop = MakeDesktop();
    const auto process = MakeProcess(argc, argv);
    const auto notifications = MakeNotificationArea();
    const auto versions = MakeVersionService();
    CVormliftApp app(PlatformServices{*files, *desktop, *process, *notifications, *versions});
    app.InitInstance();
    return 0;
}
