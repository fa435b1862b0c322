#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct ProgramSettingsValues
{
    std::string WgetDir;
    std::string OutputDir;
    // Wget's own default: it uses the proxies of its settings unless told otherwise.
    bool UseProxy = true;

    friend bool operator==(const ProgramSettingsValues&, const ProgramSettingsValues&) = default;
};

// The three program settings. Owned and changed by the UI thread, which reads them at the moment of use;
// workers read them only through Snapshot(), a copy taken under the lock.
class ProgramSettings final
{
public:
    explicit ProgramSettings(ProgramSettingsValues initial = {});
    ProgramSettings(const ProgramSettings&) = delete;
    ProgramSettings& operator=(const ProgramSettings&) = delete;

    ProgramSettingsValues Snapshot() const;

    std::string WgetDir() const;
    std::string OutputDir() const;
    bool UseProxy() const;

    void SetWgetDir(std::string dir);
    void SetOutputDir(std::string dir);
    void SetUseProxy(bool on);

private:
    mutable std::mutex mutex_;
    ProgramSettingsValues values_;
};
