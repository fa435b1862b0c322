#include "gui/main/Notifier.h"

namespace {
class TNoNotifier final : public INotifier
{
public:
    void Notify(const QString&, const QString&) override { }
};
} // namespace

// A Qt without D-Bus (Windows): the desktop is not told.
std::unique_ptr<INotifier> MakeDesktopNotifier()
{
    return std::make_unique<TNoNotifier>();
}
