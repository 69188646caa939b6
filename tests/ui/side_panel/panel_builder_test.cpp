/*
 * Runs a panel builder over one Qt layout several times and checks what each pass leaves there. A
 * host turns step strings into builder calls between begin and finish, then reads the result back
 * from the layout itself, as flattened text or as item pointers. Each test fills the layout with a
 * first pass and judges the second against it, so both passes must go through the same host.
 */
#include "ui/side_panel/panel_builder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

namespace quarv {
namespace {

// A tab of labels and boxes laid out by a builder from a list of steps:
// "label:key" takes a label, "box:key" takes a box and enters it until
// "leave", "stretch" adds a stretch.
class BuilderHost {
  public:
    BuilderHost() : layout_(new QVBoxLayout(&host_)), builder_(&host_, layout_) {
        host_.resize(300, 600);
        host_.show();
    }

    void pass(const QStringList& steps) {
        builder_.begin(inputs_);
        for (const QString& step : steps) {
            // Everything after the first colon: "label:a" gives "a", while "leave" and "stretch"
            // give an empty key that their branches ignore.
            const QString key = step.section(':', 1);
            if (step.startsWith("label:")) {
                // The key doubles as the text, which lets contents() tell the labels apart.
                builder_.take<QLabel>(key)->setText(key);
            } else if (step.startsWith("box:")) {
                builder_.enter(builder_.box(key, false)->boxLayout());
            } else if (step == "leave") {
                builder_.leave();
            } else if (step == "stretch") {
                builder_.addStretch();
            }
        }
        builder_.finish();
        QApplication::processEvents();
    }

    // What a layout holds: label texts, "[" box contents "]", "~" for a
    // stretch.
    static QStringList contents(QLayout* layout) {
        QStringList result;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            // A spacer item has a null widget, which both casts turn into null, so it falls
            // through to the last branch.
            if (auto* label = qobject_cast<QLabel*>(item->widget())) {
                result << label->text();
            } else if (auto* box = qobject_cast<InspectorBox*>(item->widget())) {
                // Streaming a list into a list appends its elements, so a box holding "c" yields
                // the flat run "[", "c", "]".
                result << "[" << contents(box->boxLayout()) << "]";
            } else if (item->spacerItem() != nullptr) {
                result << "~";
            }
        }
        return result;
    }
    QStringList contents() const { return contents(layout_); }

    // Pointers of the outer layout's items, for comparing identity; what lies inside a box is not
    // covered.
    std::vector<QLayoutItem*> items() const {
        std::vector<QLayoutItem*> result;
        for (int i = 0; i < layout_->count(); ++i) {
            result.push_back(layout_->itemAt(i));
        }
        return result;
    }

  private:
    // Declaration order matters: the layout is made on host_, which owns it, and builder_ receives
    // both.
    QWidget host_;
    QVBoxLayout* layout_;
    InspectorInputs inputs_;
    InspectorBuilder builder_;
};

TEST(InspectorBuilderTest, APassWithTheSameWidgetsLeavesTheLayoutAlone) {
    BuilderHost host;
    const QStringList steps = {"label:a", "box:b", "label:c", "leave", "label:d", "stretch"};
    host.pass(steps);
    const std::vector<QLayoutItem*> before = host.items();
    host.pass(steps);
    EXPECT_EQ(host.items(), before) << "no item was taken out and put back";
    EXPECT_EQ(host.contents(), (QStringList{"a", "[", "c", "]", "d", "~"}));
}

TEST(InspectorBuilderTest, ChangedSequencesAreLaidOutAgainInTheirNewOrder) {
    struct Case {
        const char* name;
        QStringList steps;
        QStringList contents;
    };
    // Each case starts from a, box b with c, d and a stretch. In "moved out of the box", c goes
    // ahead of b, which stays as an empty "[", "]", while a, d and the stretch vanish.
    const Case cases[] = {
        {"reordered",
         {"label:d", "box:b", "label:c", "leave", "label:a", "stretch"},
         {"d", "[", "c", "]", "a", "~"}},
        {"added and removed",
         {"label:a", "label:e", "box:b", "label:c", "label:f", "leave", "stretch"},
         {"a", "e", "[", "c", "f", "]", "~"}},
        {"moved into the box",
         {"box:b", "label:a", "label:c", "leave", "stretch"},
         {"[", "a", "c", "]", "~"}},
        {"moved out of the box", {"label:c", "box:b", "leave"}, {"c", "[", "]"}},
        {"stretch dropped", {"label:a", "box:b", "label:c", "leave"}, {"a", "[", "c", "]"}},
    };
    for (const Case& c : cases) {
        // A new host per case keeps one case's layout from leaking into the next.
        BuilderHost host;
        host.pass({"label:a", "box:b", "label:c", "leave", "label:d", "stretch"});
        host.pass(c.steps);
        EXPECT_EQ(host.contents(), c.contents) << c.name;
    }
}

}  // namespace
}  // namespace quarv
