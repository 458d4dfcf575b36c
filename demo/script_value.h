// ScriptValue: one value of the camera script: nothing, a number or a text.
//
// Literals of the script's value nodes and the arguments handed to its functions
// (held in an ObjectList, hence the CListObject base). Setting a number or a text
// drops a text held before; copies duplicate the text.
#pragma once

#include "engine/core/list_object.h"

#include <string>

class ScriptValue : public CListObject {
public:
    enum Kind : unsigned char { kNone = 0, kNumber = 1, kText = 2 };

    ScriptValue() = default;
    ScriptValue(const ScriptValue& other);                 // value only, not the links
    ScriptValue& operator=(const ScriptValue& other);      // value only
    ~ScriptValue() override = default;

    static ScriptValue number(float n);
    static ScriptValue text(const char* t);

    void setNumber(float n);
    void setText(const char* t);
    void clear();                   // back to none

    Kind kind() const { return kind_; }
    bool isNumber() const { return kind_ == kNumber; }
    bool isText() const { return kind_ == kText; }
    float asNumber() const { return number_; }                 // 0 unless a number
    const char* asText() const { return text_.c_str(); }      // "" unless a text

private:
    Kind kind_ = kNone;
    std::string text_;
    float number_ = 0.0f;
};
