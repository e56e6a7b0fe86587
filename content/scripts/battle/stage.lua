-- Entry points of the stage battle and its buttons. Per-battle state belongs in what gamestart
-- builds: the interpreter outlives every battle scene.

function gamestart()
end

-- The merge-defense battle in a process where gamestart_init has not run.
function gamestart_startup()
end

function all_stop()
end

function ingame_skill_auto_change(auto)
end

function Change_Focus_Hero()
end

function Skill_Guardian()
end

function Skill_Used(skillId)
end
