#pragma once

#include "ifovplan.h"

#include <utility>
#include <vector>

// A planner context over the given drills, the record normalised as the entry does.
struct IfovJob
{
    IfovJob(NS_ORV_OTV2::TIfovPlanPara p, std::vector<NS_ORV_OTV2::PlanPolyline> drills)
        : para(std::move(p))
        , input(std::move(drills))
    {
        NS_ORV_OTV2::NormalizeIfovPara(para, ctx);
        ctx.pInput = &input;
    }

    NS_ORV_OTV2::TIfovPlanPara para;
    std::vector<NS_ORV_OTV2::PlanPolyline> input;
    NS_ORV_OTV2::IFOVPlanContext ctx;
};
