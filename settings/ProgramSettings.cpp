/*
 * Guards the settings values with one mutex that each call locks anew, so two values that must
 * belong together have to come from a single Snapshot().
 */
#include "settings/ProgramSettings.h"

#include <utility>

ProgramSettings::ProgramSettings(ProgramSettingsValues initial)
    : values_(std::move(initial))
{
}

ProgramSettingsValues ProgramSettings::Snapshot() const
{
    const std::lock_guard lock(mutex_);
    return values_;
}

std::string ProgramSettings::WgetDir() const
{
    // Snapshot() takes the lock, so it must not be held here: std::mutex is not recursive.
    return Snapshot().WgetDir;
}
std::string ProgramSettings::OutputDir() const
{
    return Snapshot().OutputDir;
}

bool ProgramSettings::UseProxy() const
{
    const std::lock_guard lock(mutex_);
    return values_.UseProxy;
}

void ProgramSettings::SetWgetDir(std::string dir)
{
    const std::lock_guard lock(mutex_);
    values_.WgetDir = std::move(dir);
}

void ProgramSettings::SetOutputDir(std::string dir)
{
    const std::lock_guard lock(mutex_);
    values_.OutputDir = std::move(dir);
}

void ProgramSettings::SetUseProxy(bool on)
{
    const std::lock_guard lock(mutex_);
    values_.UseProxy = on;
}
