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
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestAt_ = last_;
            }
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        longestAt_ = 0;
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

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0, longestAt_ = 0;
};
