import QtQuick
import WexloBar.Insights

// One titled, tinted block of the digest's AI text: the look of an Incident Pulse section.
PulseSection {}
