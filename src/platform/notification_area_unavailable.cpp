// A notification area that is never there: balloons are skipped and jobs run as usual.
// Stands in on both platforms until the real ones are built.
#include "platform/notification_area.h"

namespace vormlift {

namespace {

class UnavailableNotificationArea : public NotificationArea {
public:
    bool CreateOwner() override { return false; }
    bool HasOwner() const override { return false; }
    bool AddIcon(const std::string&, unsigned, unsigned) override { return false; }
    bool ShowBalloon(unsigned, const std::string&, const std::string&, unsigned, unsigned) override { return false; }
    bool RemoveIcon(unsigned) override { return false; }
};

}  // namespace

std::unique_ptr<NotificationArea> MakeNotificationArea() { return std::make_unique<UnavailableNotificationArea>(); }

}  // namespace vormlift
