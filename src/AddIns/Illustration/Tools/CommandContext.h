// The base of transacted commands that the host program defines: four
// switches that say how the command transacts and replays, and empty start
// and end steps.
#pragma once

#include "Kernel/DataModel/TransactedObject.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API CommandContext : public epKernel::TransactedObject {
public:
    virtual void start() {}
    virtual void end() {}
    epKernel::Group* getTxnGroup() const override { return nullptr; }

    bool getTransact() const { return m_transact; }
    void setTransact(bool on) { m_transact = on; }
    bool getTransactApply() const { return m_transactApply; }
    void setTransactApply(bool on) { m_transactApply = on; }
    bool getReplayingTranscript() const { return m_replayingTranscript; }
    void setReplayingTranscript(bool on) { m_replayingTranscript = on; }
    bool getTranscriptIgnoreApply() const { return m_transcriptIgnoreApply; }
    void setTranscriptIgnoreApply(bool on) { m_transcriptIgnoreApply = on; }

    // What the command does; the host's commands supply it.
    virtual bool execute() = 0;

protected:
    CommandContext() = default;
    CommandContext(const CommandContext& other);
    CommandContext& operator=(const CommandContext& other);
    ~CommandContext() override;

private:
    bool m_transact = true;
    bool m_transactApply = true;
    bool m_replayingTranscript = false;
    bool m_transcriptIgnoreApply = false;
};

}  // namespace epIllustration
