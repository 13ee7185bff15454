#include "AddIns/Illustration/Tools/CommandContext.h"

namespace epIllustration {

CommandContext::CommandContext(const CommandContext& other)
    : epKernel::TransactedObject(other),
      m_transact(other.m_transact),
      m_transactApply(other.m_transactApply),
      m_replayingTranscript(other.m_replayingTranscript),
      m_transcriptIgnoreApply(other.m_transcriptIgnoreApply)
{
}

CommandContext& CommandContext::operator=(const CommandContext& other)
{
    // The transacted-object part keeps its own bookkeeping: only the
    // switches are the command's to copy.
    m_transact = other.m_transact;
    m_transactApply = other.m_transactApply;
    m_replayingTranscript = other.m_replayingTranscript;
    m_transcriptIgnoreApply = other.m_transcriptIgnoreApply;
    return *this;
}

CommandContext::~CommandContext() = default;

}  // namespace epIllustration
