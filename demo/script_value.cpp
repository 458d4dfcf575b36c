/*
 * Stores one script value, with kind_ telling which field counts; each setter resets the other
 * field, so a getter of the wrong kind returns 0 or an empty text.
 */
#include "demo/script_value.h"

ScriptValue::ScriptValue(const ScriptValue& other)
    : CListObject(), kind_(other.kind_), text_(other.text_), number_(other.number_)
{
}

ScriptValue& ScriptValue::operator=(const ScriptValue& other)
{
    kind_ = other.kind_;
    text_ = other.text_;
    number_ = other.number_;
    return *this;
}

ScriptValue ScriptValue::number(float n)
{
    ScriptValue v;
    v.setNumber(n);
    return v;
}

ScriptValue ScriptValue::text(const char* t)
{
    ScriptValue v;
    v.setText(t);
    return v;
}

void ScriptValue::setNumber(float n)
{
    text_.clear();
    text_.shrink_to_fit();
    number_ = n;
    kind_ = kNumber;
}

void ScriptValue::setText(const char* t)
{
    // A null pointer becomes an empty text, as std::string cannot be assigned from null.
    text_ = t ? t : "";
    number_ = 0.0f;
    kind_ = kText;
}

void ScriptValue::clear()
{
    text_.clear();
    number_ = 0.0f;
    kind_ = kNone;
}
