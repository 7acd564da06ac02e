#include "platform/dui/builder.h"

#include "platform/dui/containers.h"
#include "platform/dui/controls.h"
#include "platform/dui/list.h"
#include "platform/dui/paint_manager.h"
#include "platform/dui/render.h"
#include "platform/system/debug.h"

#include <QXmlStreamReader>

namespace DuiLib {

namespace {

// Deeper nesting than any layout needs is treated as a broken file.
constexpr int kMaxDepth = 128;

class Parser {
public:
    Parser(const QByteArray& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager, bool nested)
        : reader_(xml)
        , callback_(callback)
        , manager_(manager)
        , nested_(nested)
    {
    }

    CControlUI* Run()
    {
        while (!reader_.atEnd() && !reader_.isStartElement()) {
            reader_.readNext();
        }
        if (!reader_.isStartElement()) {
            return nullptr;
        }
        CControlUI* root = nullptr;
        if (reader_.name() == u"Window") {
            if (manager_ != nullptr && !nested_) {
                for (const QXmlStreamAttribute& a : reader_.attributes()) {
                    manager_->SetWindowAttribute(a.name().toString(), a.value().toString());
                }
            }
            while (reader_.readNextStartElement()) {
                const auto tag = reader_.name();
                if (tag == u"Font") {
                    ReadFont();
                } else if (tag == u"Default") {
                    const auto attrs = reader_.attributes();
                    if (manager_ != nullptr) {
                        manager_->AddDefaultAttributeList(attrs.value(QLatin1String("name")).toString(),
                            attrs.value(QLatin1String("value")).toString());
                    }
                    reader_.skipCurrentElement();
                } else if (tag == u"Image") {
                    reader_.skipCurrentElement();
                } else if (root == nullptr) {
                    root = Control(1);
                } else {
                    reader_.skipCurrentElement();
                }
            }
        } else {
            root = Control(1);
        }
        if (reader_.hasError()) {
            sys::DebugOutput(
                "layout: " + reader_.errorString().toStdString() + " at line " + std::to_string(reader_.lineNumber()));
            delete root;
            return nullptr;
        }
        return root;
    }

private:
    void ReadFont()
    {
        const auto attrs = reader_.attributes();
        const int id = attrs.hasAttribute(QLatin1String("id")) ? attrs.value(QLatin1String("id")).toInt() : -1;
        if (manager_ != nullptr && !(nested_ && manager_->HasFont(id))) {
            manager_->AddFont(id, attrs.value(QLatin1String("name")).toString(),
                attrs.value(QLatin1String("size")).toInt(), ParseBool(attrs.value(QLatin1String("bold")).toString()),
                ParseBool(attrs.value(QLatin1String("underline")).toString()),
                ParseBool(attrs.value(QLatin1String("italic")).toString()),
                ParseBool(attrs.value(QLatin1String("default")).toString()));
        }
        reader_.skipCurrentElement();
    }

    CControlUI* Control(int depth)
    {
        if (depth > kMaxDepth) {
            reader_.raiseError(QStringLiteral("layout nested too deeply"));
            return nullptr;
        }
        const QString tag = reader_.name().toString();
        CControlUI* control = CDialogBuilder::CreateBuiltin(tag);
        if (control == nullptr && callback_ != nullptr) {
            const std::u16string name = tag.toStdU16String();
            control = callback_->CreateControl(name.c_str());
        }
        if (control == nullptr) {
            reader_.skipCurrentElement();
            return nullptr;
        }
        if (manager_ != nullptr) {
            const QString defaults = manager_->GetDefaultAttributeList(tag);
            if (!defaults.isEmpty()) {
                control->ApplyAttributeList(defaults.toStdU16String());
            }
        }
        for (const QXmlStreamAttribute& a : reader_.attributes()) {
            control->SetAttribute(a.name().toString().toStdU16String(), a.value().toString().toStdU16String());
        }
        auto* container = dynamic_cast<CContainerUI*>(control);
        while (reader_.readNextStartElement()) {
            CControlUI* child = Control(depth + 1);
            if (child != nullptr && !(container != nullptr && container->Add(child))) {
                delete child;
            }
        }
        return control;
    }

    QXmlStreamReader reader_;
    IDialogBuilderCallback* callback_;
    CPaintManagerUI* manager_;
    bool nested_;
};

} // namespace

CControlUI* CDialogBuilder::CreateBuiltin(const QString& tag)
{
    if (tag == u"Control") {
        return new CControlUI;
    }
    if (tag == u"Label") {
        return new CLabelUI;
    }
    if (tag == u"Text") {
        return new CTextUI;
    }
    if (tag == u"Button") {
        return new CButtonUI;
    }
    if (tag == u"Option") {
        return new COptionUI;
    }
    if (tag == u"CheckBox") {
        return new CCheckBoxUI;
    }
    if (tag == u"Edit") {
        return new CEditUI;
    }
    if (tag == u"Combo") {
        return new CComboUI;
    }
    if (tag == u"List") {
        return new CListUI;
    }
    if (tag == u"ListLabelElement") {
        return new CListLabelElementUI;
    }
    if (tag == u"Progress") {
        return new CProgressUI;
    }
    if (tag == u"Container") {
        return new CContainerUI;
    }
    if (tag == u"VerticalLayout") {
        return new CVerticalLayoutUI;
    }
    if (tag == u"HorizontalLayout") {
        return new CHorizontalLayoutUI;
    }
    if (tag == u"TabLayout") {
        return new CTabLayoutUI;
    }
    if (tag == u"ChildLayout") {
        return new CChildLayoutUI;
    }
    if (tag == u"WebBrowser") {
        return new CWebBrowserUI;
    }
    return nullptr;
}

CControlUI* CDialogBuilder::Create(
    const CDuiString& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent)
{
    QByteArray bytes;
    if (!CPaintManagerUI::LoadResource(QString::fromStdU16String(xml), bytes)) {
        return nullptr;
    }
    return CreateFromBytes(bytes, callback, manager, parent);
}

CControlUI* CDialogBuilder::CreateFromBytes(
    const QByteArray& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent)
{
    return Parser(xml, callback, manager, parent != nullptr).Run();
}

} // namespace DuiLib
