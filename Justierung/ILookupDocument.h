#pragma once
// What the adjustment and its measurement lines need of a lookup document: the display settings of
// the nominal column, the measurement lines and the working table that an adjustment changes. The
// lookup documents implement it; the adjustment never owns the document.

#include <QList>

class LUT;
class TListElement;
typedef QList<TListElement> TListElements;

class ILookupDocument
{
public:
    virtual ~ILookupDocument() = default;
    // 1: nominal points are shown in percent; 0: as an absolute flow.
    virtual int getShowRangeAs() const = 0;
    // The flow at 100 percent.
    virtual float getRange() const = 0;
    virtual const TListElements &GetElementList() const = 0;
    virtual LUT &GetAdjustedLUT() = 0;
};
