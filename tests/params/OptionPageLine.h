#pragma once
// A parameter page of the wired program against one Vireo instrument on the simulator: the page
// shown with its option button, its bus jobs waited for, and what reached the instrument.

#include "ParamLine.h"

#include "ScriptedUi.h"

#include <QCoreApplication>
#include <QToolButton>

namespace paramtest {

class OptionPageLine : public ParamLine
{
protected:
    static constexpr uint8_t kAddress = 3;

    // The page of a tag shown with its button on the first sheet, once its reads have ended.
    template <class Page>
    Page* showWithButton(QToolButton* TParameterFrame::*button, int tag)
    {
        showParameterTab();
        frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
        EXPECT_TRUE((frame()->*button)->isEnabled());
        (frame()->*button)->click();
        auto* page = dynamic_cast<Page*>(frame()->Page(tag));
        EXPECT_NE(page, nullptr);
        if (page)
            settlePage(page);
        return page;
    }

    void settlePage(TParamBaseOption* page)
    {
        // the job's end is the last of its reports: taken as soon as it comes
        ASSERT_TRUE(testsupport::waitUntilServed([page] { return !page->JobInFlight(); }));
        QCoreApplication::processEvents();
    }

    // The order ids written to the instrument since the log was cleared, in order.
    std::vector<int> writtenIds() const
    {
        std::vector<int> ids;
        for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
            if (q.address != kAddress || (q.function != 6 && q.function != 16))
                continue;
            for (const TRegisterDefinition& d : instruments.at(kAddress).registers)
                if (d.reg.registerAddress == q.reg && int(d.reg.orderId) != 0) {
                    ids.push_back(int(d.reg.orderId));
                    break;
                }
        }
        return ids;
    }

    bool wasWritten(int id) const
    {
        const std::vector<int> ids = writtenIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    QString textOf(int id)
    {
        QString v;
        onBus([&] {
            v = CDeviceContainer::getInstance()->getActiveDevice()->getValueAsString(enumOrderID(id), kReport);
        });
        return v;
    }

    double floatOf(int id)
    {
        double v = 0;
        onBus(
            [&] { v = CDeviceContainer::getInstance()->getActiveDevice()->getValueAsFloat(enumOrderID(id), kReport); });
        return v;
    }

    QStringList balloons() const
    {
        QStringList list;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                list << m.caption + QStringLiteral(" | ") + m.text;
        return list;
    }

    void apply(TParamBaseOption* page)
    {
        line->simulator().clearLog();
        page->BtnApplyClick();
        settlePage(page);
    }
};

} // namespace paramtest
