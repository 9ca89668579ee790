#include <exception>
#include <memory>
#include <string>

#include "app/internal_error.h"
#include "app/vormlift_app.h"
#include "platform/desktop.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/journal_store.h"
#include "platform/notification_area.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "platform/version_service.h"

int main(int argc, char** argv) {
    using namespace vormlift;
    std::unique_ptr<Process> process;
    std::string caption;
    try {
        // First of all: the process takes hold of its standard streams before anything opens a file.
        process = MakeProcess(argc, argv);
        caption = CaptionFromProgramPath(process->ProgramPath());
        const auto files = MakeFileSystem();
        const auto desktop = MakeDesktop();
        const auto notifications = MakeNotificationArea();
        const auto versions = MakeVersionService();
        const auto journals = MakeJournalStore();
        const auto locks = MakeFileLocker();
        // Made last, so that it is taken away first: a signal after the run is the system's again.
        const auto stop = MakeStopRequest();
        CVormliftApp app(PlatformServices{*files, *desktop, *process, *notifications, *versions, journals.get(),
                                          locks.get(), stop.get()});
        app.InitInstance();
        return app.ExitCode();  // taken before the application and the services go
    } catch (const std::exception& failure) {
        // InitInstance ends the run itself on such a failure: only setting the run up gets here.
        if (process) WriteInternalErrorRecord(*process, caption, failure.what());
    }
    return kExitReported;
}
