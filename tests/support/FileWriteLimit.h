#pragma once
// Makes every write beyond the given file size fail (EFBIG) for the lifetime of the object, for
// tests of writes that fail. Works also for root, which folder permissions do not stop.

#include <sys/resource.h>

namespace testsupport {

class FileWriteLimit
{
public:
    explicit FileWriteLimit(unsigned long bytes);
    ~FileWriteLimit();
    FileWriteLimit(const FileWriteLimit&) = delete;
    FileWriteLimit& operator=(const FileWriteLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace testsupport
