#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// The wall clock of a process run under Debian's libfaketime (preloaded): the real time plus an
// offset that the process reads from this clock's file at each look at the time, so that a test
// steps the clock of a server or a copy while it runs. Its monotonic clock stays the real one,
// so that its timers and time-outs are not moved. The file is readable by every user (a server
// may run as Debian's postgres user) and replaced whole, so that no look finds it half written.
//
// A failure throws std::runtime_error, which fails the test.
class ShiftedClock
{
public:
    ShiftedClock(); // no offset
    ShiftedClock(const ShiftedClock &) = delete;
    ShiftedClock &operator=(const ShiftedClock &) = delete;

    // What a process's environment needs to run on this clock.
    QProcessEnvironment environment() const;
    // From the process's next look at the time on.
    void setOffset(std::chrono::seconds offset);

private:
    QTemporaryDir m_folder;
    QString m_file;
};
