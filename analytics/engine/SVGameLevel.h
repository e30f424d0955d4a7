#pragma once

#include <QString>

#include <memory>

namespace stelvix {

// The timing of one game level: the seconds played so far and the start of the stretch now
// running.
class SVGameLevel {
public:
    explicit SVGameLevel(double now, const QString& name = QString());

    static std::shared_ptr<SVGameLevel> levelWithName(const QString& name, double now);

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    double ts() const { return ts_; }
    void setTs(double ts) { ts_ = ts; }
    bool running() const { return running_; }
    void setRunning(bool running) { running_ = running; }
    double du() const { return du_; }
    void setDu(double du) { du_ = du; }

    QString description() const;

private:
    QString name_;
    double ts_ = 0;
    bool running_ = true;
    double du_ = 0;
};

} // namespace stelvix
