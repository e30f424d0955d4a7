#pragma once

#include <QList>

#include <memory>

namespace stelvix {

class SVANBaseEvent;
class SVANEkv;
class SVANError;
class SVANEvent;
class SVANTerminate;

// Copies of the log store's lists, taken under its lock; records added later are not in them.
struct TallyPendingRecords {
    QList<std::shared_ptr<SVANTerminate>> terminates;
    QList<std::shared_ptr<SVANEvent>> events;
    QList<std::shared_ptr<SVANError>> errors;
    QList<std::shared_ptr<SVANEkv>> ekv;
};

// What the log builder needs of the log store and the envelope.
class TallyLogSource {
public:
    virtual ~TallyLogSource() = default;

    virtual TallyPendingRecords pendingRecords() const = 0;
    // Launch records are consumed by the first session that is sent.
    virtual void removeLaunches() = 0;
    // A record too large to be sent at all.
    virtual void removeRecord(const std::shared_ptr<SVANBaseEvent>& record) = 0;
    // Raises the stored serial number.
    virtual void updateSerialNum(int increment) = 0;
    // The byte length of the serialised entry that the next envelope carries.
    virtual void setEnvelopeLength(int length) = 0;
};

} // namespace stelvix
