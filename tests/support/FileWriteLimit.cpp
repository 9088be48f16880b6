#include "FileWriteLimit.h"

#include <csignal>

namespace testsupport {

FileWriteLimit::FileWriteLimit(unsigned long bytes)
{
    // Without this the process would be ended by SIGXFSZ instead of seeing the write fail.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileWriteLimit::~FileWriteLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace testsupport
