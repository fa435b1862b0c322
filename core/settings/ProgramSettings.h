#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct TProgramSettingsValues
{
    std::string WgetDir;
    std::string OutputDir;
    // Wget's own default: it uses the proxies of its settings unless told otherwise.
    bool UseProxy = true;
    // The box that shows each command line before its Wget starts; off, Wget starts at once.
    bool ShowCommandLine = true;
    // Each Wget in a terminal window of its own; off, it runs with no window.
    bool ShowTerminal = true;
    // The job list written to a file of its own and read at the next start.
    bool KeepJobList = true;

    friend bool operator==(const TProgramSettingsValues&, const TProgramSettingsValues&) = default;
};

// The program settings. Owned and changed by the UI thread, which reads them at the moment of use;
// workers read them only through Snapshot(), a copy taken under the lock.
class TProgramSettings final
{
public:
    explicit TProgramSettings(TProgramSettingsValues initial = {});
    TProgramSettings(const TProgramSettings&) = delete;
    TProgramSettings& operator=(const TProgramSettings&) = delete;

    TProgramSettingsValues Snapshot() const;

    std::string WgetDir() const;
    std::string OutputDir() const;
    bool UseProxy() const;
    bool ShowCommandLine() const;
    bool ShowTerminal() const;
    bool KeepJobList() const;

    void SetWgetDir(std::string dir);
    void SetOutputDir(std::string dir);
    void SetUseProxy(bool on);
    void SetShowCommandLine(bool on);
    void SetShowTerminal(bool on);
    void SetKeepJobList(bool on);

private:
    mutable std::mutex mutex_;
    TProgramSettingsValues values_;
};
