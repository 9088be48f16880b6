#pragma once
// A page of the parameter frame made with the services the wired frame hands its pages, over an
// instrument of the device database on the simulator: shown, settled, then driven like the user.

#include "ParamLine.h"

#include "TParamBaseOption.h"

#include <memory>

namespace paramtest {

template <typename Page>
class PageLine : public ParamLine
{
protected:
    // The instrument listed and selected, the parameter tab shown, and the page made and shown.
    Page& showPage(const TInstrument& instrument, const std::function<void()>& before = {})
    {
        address = instrument.address;
        start({instrument}, before);
        showParameterTab();
        page = std::make_unique<Page>(frame()->PanelFrameContainer, frame()->PageHost());
        readAgain();
        return *page;
    }
    // The page read again from the instrument, the log and the shown messages cleared.
    void readAgain()
    {
        page->ReadFromDevice();
        settlePage();
        line->simulator().clearLog();
        ui.clear();
    }
    void settlePage()
    {
        // the job's end is the last of its reports: taken as soon as it comes
        ASSERT_TRUE(testsupport::waitUntilServed([this] { return !page->JobInFlight(); }))
            << "the page's job never ended";
    }
    void apply()
    {
        page->BtnApply->setEnabled(true);
        page->BtnApply->click();
        settlePage();
    }
    QStringList balloons() const
    {
        QStringList list;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                list << m.text;
        return list;
    }
    QStringList balloonHeaders() const
    {
        QStringList list;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                list << m.caption;
        return list;
    }
    int registerValue(int id) const { return line->simulator().registerValue(address, reg(address, id)); }
    // The ids written, in the order of their first word's write requests.
    std::vector<int> writeOrder() const
    {
        std::vector<int> ids;
        for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
            if (q.address != address || (q.function != 6 && q.function != 16))
                continue;
            for (const TRegisterDefinition& d : instruments.at(address).registers)
                if (d.reg.registerAddress == q.reg) {
                    ids.push_back(int(d.reg.orderId));
                    break;
                }
        }
        return ids;
    }

    uint8_t address = 0;
    std::unique_ptr<Page> page;
};

} // namespace paramtest
