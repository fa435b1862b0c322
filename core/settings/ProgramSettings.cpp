/*
 * Guards one set of values with a mutex, so that each read or write is whole on its own. Getters
 * return copies, which stay valid after the lock is released. A change can fall between two getter
 * calls, so values that must agree have to come from one Snapshot().
 */
#include "core/settings/ProgramSettings.h"

#include <utility>

TProgramSettings::TProgramSettings(TProgramSettingsValues initial)
    : values_(std::move(initial))
{
}

TProgramSettingsValues TProgramSettings::Snapshot() const
{
    const std::lock_guard lock(mutex_);
    return values_;
}

std::string TProgramSettings::WgetDir() const
{
    // Snapshot() takes the lock itself; std::mutex is not recursive, so this method must not hold
    // it already.
    return Snapshot().WgetDir;
}
std::string TProgramSettings::OutputDir() const
{
    return Snapshot().OutputDir;
}

bool TProgramSettings::UseProxy() const
{
    const std::lock_guard lock(mutex_);
    return values_.UseProxy;
}

bool TProgramSettings::ShowCommandLine() const
{
    const std::lock_guard lock(mutex_);
    return values_.ShowCommandLine;
}

bool TProgramSettings::ShowTerminal() const
{
    const std::lock_guard lock(mutex_);
    return values_.ShowTerminal;
}

void TProgramSettings::SetWgetDir(std::string dir)
{
    const std::lock_guard lock(mutex_);
    // The caller's string was taken by value before the lock, so only a move happens under it.
    values_.WgetDir = std::move(dir);
}

void TProgramSettings::SetOutputDir(std::string dir)
{
    const std::lock_guard lock(mutex_);
    values_.OutputDir = std::move(dir);
}

void TProgramSettings::SetUseProxy(bool on)
{
    const std::lock_guard lock(mutex_);
    values_.UseProxy = on;
}

void TProgramSettings::SetShowCommandLine(bool on)
{
    const std::lock_guard lock(mutex_);
    values_.ShowCommandLine = on;
}

void TProgramSettings::SetShowTerminal(bool on)
{
    const std::lock_guard lock(mutex_);
    values_.ShowTerminal = on;
}

bool TProgramSettings::KeepJobList() const
{
    const std::lock_guard lock(mutex_);
    return values_.KeepJobList;
}

void TProgramSettings::SetKeepJobList(bool on)
{
    const std::lock_guard lock(mutex_);
    values_.KeepJobList = on;
}
