/*
 * Checks the road network on small OpenDRIVE texts built in memory, then on the .xodr files in the
 * content directory. The pose, junction, stop line and nearest tests pass their text through a
 * helper that parses it and hands back a network, which they then question. The crossing is one
 * text shared by three of these tests, so a change to its sizes shifts the numbers they expect.
 * Broken texts go straight to the parser, because there the error message is the result under
 * test.
 */
#include "platform/roads/road_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "support/test_world.h"

using namespace eng;
using namespace eng::roads;

namespace {

// Two straight roads crossing at a junction at the origin, each ending 10 m short of it, two lanes each.
std::string crossing(const std::string& extra_road = "", const std::string& stop = "") {
    // Writes one 40 m road starting at x, y and running along hdg, in radians. An empty pred or
    // succ leaves that link out, so the road's end stays open; signals is inserted as ready-made
    // XML. Both lanes are 3.5 m wide, so their centres lie 1.75 m either side of the reference
    // line.
    auto road = [&](const char* id, double x, double y, double hdg, const char* pred, const char* succ,
                    const std::string& signals) {
        std::string s = std::string("<road id=\"") + id + "\" length=\"40\" junction=\"-1\"><link>";
        if (*pred) s += std::string("<predecessor elementType=\"junction\" elementId=\"") + pred + "\"/>";
        if (*succ) s += std::string("<successor elementType=\"junction\" elementId=\"") + succ + "\"/>";
        // std::to_string keeps six decimals, so a quarter turn is written as 1.570796. Over 40 m
        // that moves the far end by about 0.01 mm, well inside the 1 mm the tests allow.
        s += "</link><planView><geometry s=\"0\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
             "\" hdg=\"" + std::to_string(hdg) + "\" length=\"40\"><line/></geometry></planView>";
        s += "<lanes><laneSection s=\"0\"><left><lane id=\"1\" type=\"driving\"><width sOffset=\"0\" "
             "a=\"3.5\"/></lane></left>"
             "<center><lane id=\"0\"/></center>"
             "<right><lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" "
             "a=\"3.5\"/></lane></right></laneSection></lanes>";
        s += "<signals>" + signals + "</signals></road>";
        return s;
    };
    const double h = std::acos(-1.0) / 2;
    std::string xml =
        "<OpenDRIVE><header name=\"cross\"><userData code=\"terrain\" value=\"flat\"/></header>";
    // w and s run toward the junction, which is their successor; e and n start at it, so it is
    // their predecessor. This decides which lane arrives there: -1 on w and s, but 1 on e and n,
    // because left lanes are driven against s.
    xml += road("w", -50, 0, 0, "", "j", stop);
    xml += road("e", 10, 0, 0, "j", "", "");
    xml += road("s", 0, -50, h, "", "j", "");
    xml += road("n", 0, 10, h, "j", "", "");
    xml += extra_road + "<junction id=\"j\" name=\"centre\"/></OpenDRIVE>";
    return xml;
}

// ASSERT_TRUE needs a function returning void, so a failed parse is recorded with EXPECT_TRUE and
// an empty network is returned. The calling test then carries on and may fail again on its own
// checks.
RoadNetwork parse_ok(const std::string& xml) {
    std::string error;
    auto net = RoadNetwork::parse(xml, "test.xodr", error);
    EXPECT_TRUE(net) << error;
    return net ? std::move(*net) : RoadNetwork{};
}

} // namespace

TEST(RoadNetwork, LanePosesFaceTheirDrivingDirectionOnLinesAndArcs) {
    // A quarter circle of radius 20 m turning left from the origin, heading east.
    const double r = 20, quarter = std::acos(-1.0) / 2 * r;
    // The curvature of 0.05 is 1 / r and has to change together with r. The length, 31.4159265...,
    // is written as 31.415927, rounded up, so asking for s = quarter below still falls on the
    // road.
    std::string xml =
        "<OpenDRIVE><header name=\"arc\"/><road id=\"a\" length=\"" + std::to_string(quarter) +
        "\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"" + std::to_string(quarter) +
        "\"><arc curvature=\"0.05\"/></geometry></planView><elevationProfile><elevation s=\"0\" a=\"2\" "
        "b=\"0.1\"/></elevationProfile><lanes><laneSection s=\"0\"><left><lane id=\"1\" type=\"driving\">"
        "<width sOffset=\"0\" a=\"4\"/></lane></left><right><lane id=\"-1\" type=\"driving\"><width "
        "sOffset=\"0\" a=\"4\"/></lane></right></laneSection></lanes></road></OpenDRIVE>";
    RoadNetwork net = parse_ok(xml);
    // Plan x and y become world x and z, with the elevation as world y; headings are compass
    // degrees, 0 north and 90 east. In the last case the road heads north, so lane -1 has its
    // centre 2 m east at x = 22, and t = 0.5, counted leftward from that centre, brings it back to
    // 21.5.
    struct Case {
        RoadPosition at;
        Vec3 position;
        float heading;
    } cases[] = {
        {{"a", 0, 0, 0}, {0, 2, 0}, 90},   // east, on the reference line
        {{"a", 0, 0, -1}, {0, 2, -2}, 90}, // right lane: 2 m to the south, driving east
        {{"a", 0, 0, 1}, {0, 2, 2}, 270},  // left lane: north of the line, driving west
        {{"a", quarter, 0, 0}, {20, 2 + 0.1f * float(quarter), 20}, 0}, // end of the arc: heading north
        {{"a", quarter, 0.5, -1}, {22 - 0.5f, 2 + 0.1f * float(quarter), 20}, 0},
    };
    for (const Case& c : cases) {
        Pose p;
        ASSERT_TRUE(net.pose(c.at, p)) << c.at.s;
        EXPECT_NEAR(p.position.x, c.position.x, 1e-3) << c.at.s << " lane " << c.at.lane;
        EXPECT_NEAR(p.position.y, c.position.y, 1e-3) << c.at.s << " lane " << c.at.lane;
        EXPECT_NEAR(p.position.z, c.position.z, 1e-3) << c.at.s << " lane " << c.at.lane;
        // Adding 360 before fmod brings a negative heading into the compared range, so -90 and 270
        // both pass as west.
        EXPECT_NEAR(std::fmod(p.heading + 360, 360), c.heading, 1e-2) << c.at.s << " lane " << c.at.lane;
    }
    // The same string serves all three refusals. Each looks for different words, so a message left
    // from the call before could not satisfy the next check.
    std::string why;
    Pose p;
    EXPECT_FALSE(net.pose({"b", 0, 0, 0}, p, &why));
    EXPECT_NE(why.find("no road 'b'"), std::string::npos) << why;
    EXPECT_FALSE(net.pose({"a", 99, 0, 0}, p, &why));
    EXPECT_NE(why.find("outside road 'a'"), std::string::npos) << why;
    EXPECT_FALSE(net.pose({"a", 1, 0, -2}, p, &why));
    EXPECT_NE(why.find("no lane -2"), std::string::npos) << why;
}

TEST(RoadNetwork, JunctionWithoutConnectionsLeadsEveryArrivingLaneStraightLeftAndRight) {
    RoadNetwork net = parse_ok(crossing());
    const auto& lanes = net.traffic_lanes();
    int from_west = net.traffic_lane("w", -1);
    ASSERT_GE(from_west, 0);
    // Straight on to the east road, right to the south, left to the north: three turns, each ending on a
    // lane that leaves the junction.
    ASSERT_EQ(lanes[from_west].next.size(), 3u);
    std::set<std::string> reached;
    for (int turn : lanes[from_west].next) {
        ASSERT_TRUE(lanes[turn].in_junction);
        ASSERT_EQ(lanes[turn].next.size(), 1u);
        const TrafficLane& out = lanes[lanes[turn].next[0]];
        reached.insert(out.road + ":" + std::to_string(out.lane));
        // A turn has to begin where the arriving lane ends and finish where the outgoing one
        // begins, so that a car passing from lane to lane does not jump.
        EXPECT_LT(distance(lanes[turn].points.front(), lanes[from_west].points.back()), 1e-3);
        EXPECT_LT(distance(lanes[turn].points.back(), out.points.front()), 1e-3);
    }
    // Road s ends at the junction, so the lane leaving along it is its left one, 1; e and n start
    // there and are left by -1. The lane back along w is absent, so there is no U-turn.
    EXPECT_EQ(reached, (std::set<std::string>{"e:-1", "s:1", "n:-1"}));
    // No lane of the network ends in nothing except those leaving the map.
    int dead = 0;
    for (const TrafficLane& l : lanes)
        dead += l.next.empty();
    // These are lane 1 of w and s and lane -1 of e and n.
    EXPECT_EQ(dead, 4); // the four lanes driving out of the crossing's far ends
}

TEST(RoadNetwork, StopLinesHaltTheLanesTheyFace) {
    // Only road w gets the signal, 2 m before its end and over the centre of its right lane. The
    // orientation "+" makes it face traffic driving toward growing s, which is lane -1.
    RoadNetwork net =
        parse_ok(crossing("", "<signal id=\"stop\" s=\"38\" t=\"-1.75\" type=\"294\" orientation=\"+\"/>"));
    const auto& lanes = net.traffic_lanes();
    // Lane -1 starts at s = 0 and is straight, so distance along it equals s and the stop stays at
    // 38. A negative stop_at means that the lane has no stop line.
    EXPECT_NEAR(lanes[net.traffic_lane("w", -1)].stop_at, 38, 1e-3);
    EXPECT_LT(lanes[net.traffic_lane("w", 1)].stop_at, 0);
    EXPECT_LT(lanes[net.traffic_lane("e", -1)].stop_at, 0);
}

TEST(RoadNetwork, NearestFindsRoadLaneAndOffset) {
    RoadNetwork net = parse_ok(crossing());
    // Road w starts at x = -50, so x = -30 gives s = 20. The point lies 2.5 m right of the
    // reference line and the lane's centre 1.75 m, which leaves t = -0.75.
    auto at = net.nearest({-30, 0, -2.5f});
    ASSERT_TRUE(at);
    EXPECT_EQ(at->road, "w");
    EXPECT_EQ(at->lane, -1);
    EXPECT_NEAR(at->s, 20, 1e-3);
    EXPECT_NEAR(at->t, -0.75, 1e-3); // 0.75 m right of the lane's centre
    // The closest road ends, at (50, 0) and (0, 50), are about 390 m away, beyond the 50 m search
    // limit.
    EXPECT_FALSE(net.nearest({300, 0, 300}, 50));
}

TEST(RoadNetwork, BrokenFilesAreRefusedWithThePlace) {
    // Stops with the road element still open, so each case that uses it adds its own faulty part
    // and the closing tags.
    const std::string road_head = "<OpenDRIVE><road id=\"r\" length=\"10\"><planView><geometry s=\"0\" "
                                  "x=\"0\" y=\"0\" hdg=\"0\" length=\"10\"><line/></geometry></planView>";
    const std::string lanes = "<lanes><laneSection s=\"0\"><right><lane id=\"-1\" type=\"driving\"><width "
                              "sOffset=\"0\" a=\"3\"/></lane></right></laneSection></lanes>";
    // Apart from the first three, each text is a nearly complete road with one fault, so the
    // expected message can only come from the check meant. The negative curvature in the last one
    // shows that the limit applies to the size of the bend, whichever way it turns.
    struct Case {
        std::string xml, expected;
    } cases[] = {
        {"<OpenDRIVE><road", "test.xodr: line 1:"},
        {"<svg/>", "not an OpenDRIVE file"},
        {"<OpenDRIVE/>", "has no <road>"},
        {"<OpenDRIVE><road id=\"r\"><planView/>" + lanes + "</road></OpenDRIVE>",
         "road r: <road> has no length"},
        {road_head + "<lanes><laneSection s=\"0\"><right><lane id=\"-1\" "
                     "type=\"driving\"/></right></laneSection></lanes></road></OpenDRIVE>",
         "road r: lane section at s=0: lane -1 has no width"},
        {road_head + lanes +
             "<link><successor elementType=\"junction\" elementId=\"9\"/></link></road></OpenDRIVE>",
         "road r: links to a missing junction '9'"},
        {road_head + lanes +
             "<signals><signal id=\"x\" s=\"40\" type=\"274\" value=\"50\"/></signals></road></OpenDRIVE>",
         "road r: signal x: s is outside the road"},
        {road_head + lanes + "<objects><object id=\"o\" s=\"1\"/></objects></road></OpenDRIVE>",
         "road r: object o: has no type"},
        {"<OpenDRIVE><road id=\"r\" length=\"10\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" "
         "length=\"10\"><spiral/></geometry></planView>" +
             lanes + "</road></OpenDRIVE>",
         "only <line/> and <arc/>"},
        // Sizes the traffic lanes' sampling could not finish: a road as long as a continent, an arc
        // wound round its centre hundreds of thousands of times.
        {"<OpenDRIVE><road id=\"r\" length=\"1e9\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" "
         "length=\"1e9\"><line/></geometry></planView>" +
             lanes + "</road></OpenDRIVE>",
         "road r: length 1e9 is beyond the 100000 m a road may be"},
        {"<OpenDRIVE><road id=\"r\" length=\"85\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" "
         "length=\"85\"><arc curvature=\"-201230.46\"/></geometry></planView>" +
             lanes + "</road></OpenDRIVE>",
         "road r: geometry at s=0: curvature -201230.46 is tighter than a 1 m radius"},
    };
    // The error string is new for each case, so no earlier message can match, and the EXPECT
    // checks let the remaining cases run after a failure.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(RoadNetwork::parse(c.xml, "test.xodr", error)) << c.xml;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

TEST(RoadNetwork, ShippedNetworksLoadAndTrafficNeverMeetsADeadEnd) {
    // Counted so that a directory without any .xodr file fails the test instead of passing with
    // nothing checked.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(test::content_dir() + "/worlds")) {
        if (entry.path().extension() != ".xodr") continue;
        ++files;
        std::string error;
        auto net = RoadNetwork::load_file(entry.path().string(), error);
        ASSERT_TRUE(net) << error;
        ASSERT_FALSE(net->traffic_lanes().empty()) << entry.path();
        // Unlike the crossing above, whose outer ends are open, these networks must give every
        // lane, those inside junctions included, at least one lane to continue on.
        for (const TrafficLane& l : net->traffic_lanes())
            EXPECT_FALSE(l.next.empty())
                << entry.path().filename() << ": lane " << l.lane << " of " << l.road << " leads nowhere";
    }
    EXPECT_GT(files, 0);
}
