#pragma once
// A Vireo instrument of firmware generation 6. Besides generation 4's road it knows function 8, the
// type-code parameters 250 and 251, and variant 1 (a major-3 firmware behind this class), in which
// FlowRange is shown multiplied by kn_Unit and kn_Scale and written divided by them.

#include "CDeviceVireo.h"

class CDeviceVireo6 : public CDeviceVireo
{
public:
    CDeviceVireo6(int modbusAddress, CInterfaceSettings *settings, bool offline);

    QString getTypeCode(bool reread) override;
    void saveSettings() override;
    // 1 for a major-3 firmware, 2 for a major-6 one; 0 (not kept) while the version is unknown.
    int getVariant() override;
    QString scaleToDisplay(const QString &text) override;
    // Refused (CExceptions) when kn_Unit or kn_Scale is 0: nothing could be written for it.
    QString scaleToDevice(const QString &text) override;
    QString convertBeforeWrite(enumOrderID id, const QString &text) override;
    QString convertBeforeWriteAtAddress(quint16 address, const QString &text) override;
    QString convertAfterRead(enumOrderID id, const QString &text) override;
    QString convertAfterReadAtAddress(quint16 address, const QString &text) override;

    static const TVireoGeneration &generationTable();
    static constexpr quint16 kFlowRangeAddress = 0x6020;
    // The two halves of the type code that generation 6 keeps in parameters of its own.
    static constexpr enumOrderID kTypeCodePart1 = enumOrderID(250);
    static constexpr enumOrderID kTypeCodePart2 = enumOrderID(251);
};
