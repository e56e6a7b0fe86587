#pragma once
// The widgets, UI motion effects and behaviours as the scripts see them: CS.MOXA.FadeUIFX,
// CS.MOXA.GhostLiftUIFX, CS.MOXA.GhostSlamUIFX and CS.MOXA.MotionUIFX (Cue), the curves
// CS.MOXA.QuadraticBezier2/3/4, the image components' properties (ReImage.Saturation, ...)
// and the public operations of the behaviours. Calling it again does nothing.
void RegisterWidgetLuaExports();
