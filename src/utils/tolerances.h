#pragma once

// The named tolerances of the geometry and toolpath code, grouped by what
// they decide, each with its unit and the reason for its size. Constants of
// equal value but different meaning stay apart, so that one can change
// without the other. Every value reaches the programs: a change here changes
// G-code, which the golden files under tests/data show.

namespace quarv {

// ---- Points and lengths (millimetres) --------------------------------------

// Two points this close are one point, and a segment, side, radius or
// polyline this short has no length. A nanometre: a thousand times below
// the 0.001 mm a program can express, and far above the rounding noise of
// coordinates of a few metres.
inline constexpr double kSamePointMm = 1e-6;

// Consecutive points of a drawing imported as a foam outline closer than
// this are one point. Tighter than kSamePointMm on purpose: it is the bound
// under which the foam stock refuses two consecutive points as one, so the
// import drops exactly the repeats that check would refuse (the closing
// repeat of a sampled outline, an end point sampled twice) and keeps every
// point it accepts, as drawn.
inline constexpr double kFoamOutlineRepeatMm = 1e-8;

// A point of an edited foam outline or of a dimensioned segment that moved
// less than this has not moved: the edit is no change and no undo step.
// Tighter than kSamePointMm on purpose: the distance is the user's own edit
// (a typed length may carry more decimals than the three shown), so every
// move down to a hundredth of a nanometre counts, while the round-off of
// converting points between world and frame coordinates (about 1e-12 mm at
// plateau sizes) does not.
inline constexpr double kUnmovedPointMm = 1e-8;

// Closer than this only through floating-point noise: used where exact
// coincidence is meant (pieces of one contour joined end to end, a box or a
// chord of no extent), where even a nanometre is a real difference.
inline constexpr double kCoincidentMm = 1e-9;

// A point this close to a polygon's edge is on the edge. A micrometre: the
// resolution of the three-decimal programs, and more than the error of the
// sampled outlines the edges come from.
inline constexpr double kOnEdgeMm = 0.001;

// A tool centre may come this much nearer to a wall than its clearance
// before it counts as touching it: offsets and their samplings are exact to
// about a micrometre, so a stricter test would reject the paths they make.
inline constexpr double kClearanceSlackMm = 0.001;

// The least clearance ever kept from a wall or an island, so that a zero
// tool radius or allowance still keeps the path off the edge itself.
inline constexpr double kMinClearanceMm = 0.001;

// The end of one clipped piece and the start of the next, or the two ends of
// a cleaned loop, closer than this are one point. Clipped pieces come back
// from a sampled clearance test and from Clipper's integer grid, so their
// ends match to about a tenth of a micrometre, not exactly.
inline constexpr double kClippedJoinMm = 1e-4;

// A true arc of a program (G2/G3), sampled for the preview and the 3D viewer,
// is drawn with chords that stray at most this far from it: the resolution of
// the program's own coordinates, so that the drawing shows the cut.
inline constexpr double kDrawnArcDeviationMm = 0.001;

// Curves of a V-carved outline are cut into chords that stay this close to
// them. The carve's depth follows the distance to the outline, so it is off
// by at most this over the cone's slope; a hundredth keeps that well inside
// a twentieth of a millimetre for any bit of 30 degrees or more, while a
// 300 mm circle needs under 300 edges.
inline constexpr double kVCarveChordToleranceMm = 0.01;

// ---- Motion of the program writers (millimetres) ---------------------------

// Two heights this close are the same Z: no move is written between them
// and no rise is reported. Depth sums carry binary noise well below it.
inline constexpr double kSameHeightMm = 0.000001;

// The tool already stands at a point this close: no rapid or cut is written
// to reach it.
inline constexpr double kSamePositionMm = 0.000001;

// A candidate must be nearer than the best so far by more than this to take
// its place (nearest contour, nearest end, cheaper link): rounding noise
// between nearly equal distances never changes the order, the first wins.
inline constexpr double kNearTieMm = 0.000001;

// ---- Angles ----------------------------------------------------------------

// A corner turning less than this (radians), or folding back within this of
// a half turn, gets no rounding: it is straight on or a reversal.
inline constexpr double kStraightCornerRad = 0.001;

// Two unit directions whose cross product (the sine of their angle) is below
// this are parallel: their lines are taken not to meet.
inline constexpr double kParallelSine = 1e-8;

// A rotation of at most this many degrees is no rotation: nothing is moved.
inline constexpr double kNoRotationDeg = 1e-9;

}  // namespace quarv
