#pragma once
// A document operation that fails three levels deep, each level passing the failure on with its own
// record: the chain that the exception list and the error window are tested with.

#include "CException.h"

namespace testsupport {

struct DocOperation {
    void raise() { throw CExceptions("Datei fehlt", "TDocument", "TDocument", 10, 0); }
    void middle()
    {
        try {
            raise();
        } catch (...) {
            CExceptions::passOn("TDocument::Open", "TDocument", "TDocument", 20);
        }
    }
    void outer()
    {
        try {
            middle();
        } catch (...) {
            CExceptions::passOn("TDocDataLogger::Load", "TDocDataLogger", "TDocDataLogger", 30);
        }
    }
};

} // namespace testsupport
