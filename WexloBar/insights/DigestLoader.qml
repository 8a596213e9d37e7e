import QtQuick
import WexloBar.Insights

// The Digest tab's waiting animation: the AI loader's rings and sparkle with its own line.
PulseLoader {
    text: "Generating weekly digest..."
    verticalPadding: 60
}
