#pragma once
// Steers which descriptor number the next open gets (the system hands out the lowest free one), to
// show what happens when a dead handle's number comes back with a new handle.

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

// Holds descriptors open until it goes out of scope or release() is called.
class HeldDescriptors
{
public:
    HeldDescriptors() = default;
    ~HeldDescriptors() { release(); }
    HeldDescriptors(const HeldDescriptors&) = delete;
    HeldDescriptors& operator=(const HeldDescriptors&) = delete;

    // Takes every free number below fd, so that the next open gets fd once it is closed.
    void takeAllBelow(int fd)
    {
        for (int f = openOne(); f >= 0; f = openOne()) {
            if (f > fd) {
                ::close(f);
                break;
            }
            m_held.push_back(f);
        }
    }
    // Takes the lowest free number, so that it is free again for the next open after release().
    void takeLowest()
    {
        int f = openOne();
        if (f >= 0)
            m_held.push_back(f);
    }
    void release()
    {
        for (int f : m_held)
            ::close(f);
        m_held.clear();
    }

private:
    static int openOne() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

    std::vector<int> m_held;
};

} // namespace testsupport
