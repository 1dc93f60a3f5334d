#pragma once
// What the business module sets on a time picker (columns: 0 hours, 1 minutes); the widget layer
// implements it for its spinner.

class TimeSpinnerColumns {
public:
    virtual ~TimeSpinnerColumns() = default;
    virtual void setColumnIncrement(int column, int increment) = 0;
    virtual void setColumnMaximum(int column, int maximum) = 0;
};
