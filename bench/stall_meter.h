// What the window benchmarks share: milliseconds of a running clock, a file's SHA-256, and
// StallMeter, the longest gap between ticks of a 5 ms timer on the window thread, which is how
// long the window could not repaint.
#pragma once

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

inline double Milliseconds(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The SHA-256 of a file in hex, or empty when it cannot be read.
inline QByteArray FileHash(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

class StallMeter : public QObject {
public:
    StallMeter() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = Milliseconds(clock_);
            const double waited = runQueueMs();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestAt_ = last_;
                longestWaiting_ = waited - lastWaited_;
            }
            last_ = now;
            lastWaited_ = waited;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        longestAt_ = 0;
        lastWaited_ = runQueueMs();
        longestWaiting_ = 0;
        timer_.start(5);
    }
    double stop() {
        const double now = Milliseconds(clock_);
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestAt_ = last_;
        }
        timer_.stop();
        return longest_;
    }
    // When the longest gap began, in milliseconds after start().
    double longestAt() const { return longestAt_; }
    // How much of the longest gap the window thread spent ready to run but not given a core
    // (the rest it was blocked or busy).
    double longestWaiting() const { return longestWaiting_; }

    // The window thread's time waiting on a run queue so far (Linux schedstat), in milliseconds.
    static double runQueueMs() {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(::gettid()));
        std::FILE* f = std::fopen(path, "r");
        if (!f) return 0;
        unsigned long long running = 0, waiting = 0;
        const int got = std::fscanf(f, "%llu %llu", &running, &waiting);
        std::fclose(f);
        return got == 2 ? double(waiting) / 1e6 : 0;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0, longestAt_ = 0, lastWaited_ = 0, longestWaiting_ = 0;
};
