// Character: load, setDirection, the motion of one frame (hop, walk, pace, rock,
// turn, squash), the parts carried along, the door, and nothing before start.
#include "figure_fixtures.h"

#include "demo/character_script.h"
#include "engine/math/scalar.h"

#include <gtest/gtest.h>

#include <cmath>

using figures_test::FixedStep;
using figures_test::Yard;
using figures_test::allFinite;
using figures_test::kGroundZ;
using figures_test::runUntil;

namespace {

// Where a part point lands: v as a row vector times the part matrix (GL's order).
Vector3 carried(const Mesh& part, const Vector3& v)
{
    const float* m = part.rotation().m;
    return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}

Vertex& vertexAt(Mesh& mesh, int index)
{
    return *static_cast<Vertex*>(mesh.vertices().at(index));
}

float headingOf(const Vector3& v) { return std::atan2(v.y, v.x); }

TEST(Character, LoadSetsTheFigureUp)
{
    Yard yard;
    Character figure;
    const Vector3 facing = Vector3(1.0f, 0.0f, 0.0f);
    yard.loadFigure(figure, nullptr, facing);
    Mesh& body = yard.mesh("Body");
    EXPECT_EQ(figure.bodyMeshes().size(), 1u);
    EXPECT_EQ(figure.parts().size(), 2u);           // "Nose [tag:x]" is found as "Nose"
    EXPECT_EQ(figure.lowestVertex(), &vertexAt(body, 0));
    EXPECT_EQ(figure.topVertex(), &vertexAt(body, 9));
    EXPECT_NEAR(figure.centre().z, (4 * 20 + 4 * 50 + 70) / 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(figure.groundOffset(), 0.0f - kGroundZ + 20.0f);
    EXPECT_FLOAT_EQ(figure.walkDirection().x, 200.0f);
    EXPECT_NEAR(figure.side().y, 1.0f, 1e-6f);       // +x turned a quarter about z
    EXPECT_EQ(figure.turnAngle(), 0.0f);             // load's setDirection is parallel
    EXPECT_FLOAT_EQ(figure.maxHop(), 40.0f);
    EXPECT_FLOAT_EQ(figure.maxRock(), 0.2f);
    EXPECT_EQ(figure.flags(), 0);
    EXPECT_FALSE(figure.isStarted());
    EXPECT_FLOAT_EQ(figure.hopBase(), 20.0f);
    EXPECT_FALSE(figure.isScriptStepping());        // no script given
}

TEST(Character, LowestAndTopVertexTies)
{
    // Of equal lowest vertices the last wins, of equal highest the first.
    Yard yard;
    Mesh& body = yard.mesh("Body");
    static_cast<Vector3&>(vertexAt(body, 4)).z = 0.0f;      // now as low as vertex 0
    static_cast<Vector3&>(vertexAt(body, 8)).z = 70.0f;     // as high as vertex 9
    Character figure;
    yard.loadFigure(figure, nullptr);
    EXPECT_EQ(figure.lowestVertex(), &vertexAt(body, 4));
    EXPECT_EQ(figure.topVertex(), &vertexAt(body, 8));
}

TEST(Character, MissingNamesAreSkipped)
{
    Yard yard;
    static const char* const body[] = {"NoSuchBody", nullptr};
    static const char* const parts[] = {"Hat", "Missing", nullptr};
    Character figure;
    figure.setGround(yard.ground());
    ASSERT_TRUE(figure.load(&yard.scene(), Vector3(1, 0, 0), body, parts, yard.script("0 start 0 walking on").c_str(),
                            nullptr));
    EXPECT_TRUE(figure.bodyMeshes().empty());
    EXPECT_EQ(figure.parts().size(), 1u);
    EXPECT_EQ(figure.lowestVertex(), nullptr);
    FixedStep step(0.02);
    figure.openDoor();
    runUntil(figure, 3.0f);
    EXPECT_TRUE(figure.isStarted());
    EXPECT_TRUE(allFinite(figure));
    EXPECT_EQ(figure.doorTime(), 0.0f);             // no door: nothing to open
    // No scene at all.
    Character lonely;
    ASSERT_TRUE(lonely.load(nullptr, Vector3(0, 1, 0), body, parts, nullptr, nullptr));
    lonely.start();
    lonely.update();
    EXPECT_TRUE(allFinite(lonely));
}

TEST(Character, SetDirectionSpeedFigures)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, nullptr);
    const struct {
        float length;
        float maxHop, maxRock;
    } cases[] = {
        {100.0f, 21.0f, 0.1f},
        {250.0f, 50.0f, 0.2f},
        {30.0f, 21.0f, 0.05f},
        {0.0f, 21.0f, 0.05f},
    };
    for (const auto& c : cases) {
        figure.setDirection(Vector3(c.length, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(figure.maxHop(), c.maxHop) << c.length;
        EXPECT_FLOAT_EQ(figure.maxRock(), c.maxRock) << c.length;
        EXPECT_FLOAT_EQ(figure.walkDirection().length(), c.length) << c.length;
        EXPECT_EQ(figure.turnAngle(), 0.0f) << c.length;
    }
    // The current direction exactly: nothing changes, not even the limits.
    figure.setDirection(Vector3(250.0f, 0.0f, 0.0f));
    figure.setDirection(Vector3(30.0f, 0.0f, 0.0f));
    const Vector3 current = figure.walkDirection();
    figure.setDirection(current);
    EXPECT_FLOAT_EQ(figure.maxRock(), 0.05f);
    EXPECT_FLOAT_EQ(figure.maxHop(), 21.0f);
    // A new direction turns later; the speed changes at once, along the old heading.
    figure.setDirection(Vector3(0.0f, 100.0f, 0.0f));
    EXPECT_NEAR(figure.turnAngle(), kmath::kPi / 2, 1e-6f);
    EXPECT_NEAR(figure.turnAxis().z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(figure.walkDirection().x, 100.0f);
    EXPECT_EQ(figure.turnDone(), 0.0f);
    EXPECT_EQ(figure.turnRate(), 1.0f);
}

TEST(Character, QuarterTurnEndsOneStepShort)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start");
    FixedStep step(0.01);
    figure.update();                // the clock starts
    figure.update();                // start runs
    ASSERT_TRUE(figure.isStarted());
    figure.setDirection(Vector3(0.0f, 200.0f, 0.0f));
    const float startTime = figure.time();
    int turningFrames = 0;
    while (figure.turnAngle() != 0.0f && turningFrames < 1000) {
        figure.update();
        turningFrames++;
    }
    // About 1.57 s at 1 rad/s; the step that reaches the full angle is not taken.
    EXPECT_NEAR(figure.time() - startTime, 1.57f, 0.02f);
    const float turned = headingOf(figure.walkDirection());
    EXPECT_NEAR(turned, kmath::kPi / 2 - 0.01f, 0.011f);
    EXPECT_LT(turned, kmath::kPi / 2);
    EXPECT_NEAR(headingOf(figure.side()), turned + kmath::kPi / 2, 1e-4f);
    // Parts turned the same way: the orientation maps +x onto the heading.
    const float* o = figure.orientation().m;
    EXPECT_NEAR(std::atan2(o[1], o[0]), turned, 1e-4f);
    for (int i = 0; i < 50; i++)
        figure.update();
    EXPECT_NEAR(headingOf(figure.walkDirection()), turned, 1e-6f);     // the turn is over
}

TEST(Character, OppositeAndZeroDirectionsStaySound)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start\n0 walking on");
    FixedStep step(0.05);
    runUntil(figure, 1.0f);
    // Exactly opposite: a half turn about the vertical.
    figure.setDirection(Vector3(-200.0f, 0.0f, 0.0f));
    EXPECT_NEAR(figure.turnAngle(), kmath::kPi, 1e-6f);
    EXPECT_EQ(figure.turnAxis().z, 1.0f);
    runUntil(figure, 5.0f);
    EXPECT_EQ(figure.turnAngle(), 0.0f);
    EXPECT_NEAR(std::fabs(headingOf(figure.walkDirection())), kmath::kPi - 0.05f, 0.06f);
    EXPECT_TRUE(allFinite(figure));
    // Speed 0: the figure stops and keeps its heading, then walks on from it.
    const float heading = figure.heading();
    figure.setDirection(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(figure.walkDirection().length(), 0.0f);
    EXPECT_EQ(figure.turnAngle(), 0.0f);
    EXPECT_FLOAT_EQ(figure.heading(), heading);
    runUntil(figure, 6.0f);
    EXPECT_TRUE(allFinite(figure));
    figure.setDirection(Vector3(0.0f, 150.0f, 0.0f));
    EXPECT_GT(figure.turnAngle(), 0.0f);
    EXPECT_NEAR(figure.walkDirection().length(), 150.0f, 1e-3f);
    runUntil(figure, 10.0f);
    EXPECT_NEAR(figure.heading(), 90.0f, 3.0f);
    EXPECT_TRUE(allFinite(figure));
    // Not a number: ignored.
    figure.setDirection(Vector3(std::nanf(""), 0.0f, 0.0f));
    figure.update();
    EXPECT_TRUE(allFinite(figure));
}

TEST(Character, NothingMovesBeforeStart)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "5 start");
    Mesh& body = yard.mesh("Body");
    Mesh& hat = yard.mesh("Hat");
    const Vector3 translation = body.translation();
    const Vector3 foot = vertexAt(body, 0);
    figure.replaceFlags(Character::kWalking);
    FixedStep step(0.1);
    runUntil(figure, 4.85f);
    EXPECT_NEAR(figure.time(), 4.9f, 1e-4f);       // the clock and the script run
    EXPECT_FALSE(figure.isStarted());
    EXPECT_EQ(vertexAt(body, 0), foot);
    EXPECT_EQ(body.translation(), translation);
    EXPECT_FALSE(hat.rotationInUse());
    EXPECT_EQ(figure.offset(), Vector3());
    runUntil(figure, 5.0f);
    ASSERT_TRUE(figure.isStarted());
    // Started: z translations dropped, geometry drawn immediately from now on.
    EXPECT_EQ(body.translation().z, 0.0f);
    EXPECT_EQ(body.initialTranslation().z, 0.0f);
    EXPECT_EQ(hat.translation().z, 0.0f);
    EXPECT_EQ(body.translation().x, translation.x);
    EXPECT_FALSE(body.isCompiled());
    figure.update();
    EXPECT_TRUE(hat.rotationInUse());
    EXPECT_NE(vertexAt(body, 0), foot);
}

TEST(Character, HopPhaseIsAnchoredWhenJumpingBegins)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start");
    FixedStep step(0.02);
    runUntil(figure, 1.0f);
    figure.replaceFlags(Character::kJumping);
    const float t0 = figure.time();
    const float base = figure.hopBase();
    figure.update();
    EXPECT_FLOAT_EQ(figure.hopPhaseOrigin(), t0 - Character::kHopPhaseLead);
    EXPECT_FALSE(figure.isHopPhaseReset());
    // At t0 the hop starts 3/4 of a half period in: |sin(2.3561926)| x amplitude + base.
    EXPECT_NEAR(5.0f * (t0 - figure.hopPhaseOrigin()), 2.3561926f, 1e-5f);
    EXPECT_FLOAT_EQ(figure.hopAmplitude(), 120.0f * 0.02f);
    EXPECT_FLOAT_EQ(figure.hopBase(), base - 60.0f * 0.02f);
    // The amplitude ramps to maxHop and the base to 0; the height swings between them.
    runUntil(figure, 3.0f);
    EXPECT_FLOAT_EQ(figure.hopAmplitude(), figure.maxHop());
    EXPECT_EQ(figure.hopBase(), 0.0f);
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 40; i++) {
        figure.update();
        low = std::min(low, figure.hopHeight());
        high = std::max(high, figure.hopHeight());
    }
    EXPECT_LT(low, 2.0f);
    EXPECT_GT(high, figure.maxHop() - 2.0f);
    // Jumping off: the phase is re-anchored next time, the figure settles at 15.
    figure.clearFlags(Character::kJumping);
    runUntil(figure, 6.0f);
    EXPECT_TRUE(figure.isHopPhaseReset());
    EXPECT_EQ(figure.hopAmplitude(), 0.0f);
    EXPECT_EQ(figure.hopBase(), 15.0f);
}

TEST(Character, WalkingRocksAndPacesAndTravelsOnlyInTheAir)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start");
    FixedStep step(0.02);
    runUntil(figure, 0.1f);
    figure.replaceFlags(Character::kWalking);
    EXPECT_EQ(figure.flags(), Character::kWalking | Character::kJumping);
    int airborne = 0, grounded = 0;
    for (int i = 0; i < 200; i++) {
        const Vector3 before = figure.offset();
        const bool inAir = !figure.isGrounded();        // h of the coming motion step
        figure.update();
        if (inAir) {
            airborne++;
        } else {
            grounded++;
            EXPECT_EQ(figure.offset(), before) << "frame " << i;
        }
    }
    EXPECT_GT(airborne, 0);
    EXPECT_GT(grounded, 0);
    EXPECT_FLOAT_EQ(figure.rock(), figure.maxRock());
    EXPECT_FLOAT_EQ(figure.pace(), 1.0f);
    EXPECT_GT(figure.offset().x, 300.0f);             // forward along +x
    EXPECT_NEAR(figure.offset().y, 0.0f, 1e-3f);
    EXPECT_TRUE(allFinite(figure));
}

TEST(Character, BackwardMakesRockAndPaceNegativeAndStoppingWalksThemBack)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start");
    FixedStep step(0.02);
    runUntil(figure, 0.1f);
    figure.replaceFlags(Character::kWalking | Character::kBackward);
    runUntil(figure, 4.0f);
    EXPECT_FLOAT_EQ(figure.rock(), -figure.maxRock());
    EXPECT_FLOAT_EQ(figure.pace(), -1.0f);
    EXPECT_LT(figure.offset().x, -100.0f);            // travelled backward
    // Walking off, still backward: rock back at 0.05/s, pace at 0.5/s, up to 0.
    figure.replaceFlags(Character::kBackward);
    figure.update();                                  // the first step still walked
    const float rock = figure.rock();
    const float pace = figure.pace();
    figure.update();
    EXPECT_NEAR(figure.rock(), rock + 0.05f * 0.02f, 1e-6f);
    EXPECT_NEAR(figure.pace(), pace + 0.5f * 0.02f, 1e-6f);
    EXPECT_FALSE(figure.isPaceEnabled());
    runUntil(figure, 7.0f);
    EXPECT_EQ(figure.pace(), 0.0f);                   // 1 at 0.5/s takes 2 s
    EXPECT_LT(figure.rock(), 0.0f);                   // 0.2 at 0.05/s takes 4 s
    runUntil(figure, 8.5f);
    EXPECT_EQ(figure.rock(), 0.0f);
}

TEST(Character, BodySquashesOnTheGroundAndPartsAreCarriedAlong)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start\n0 jumping on");
    Mesh& body = yard.mesh("Body");
    Mesh& hat = yard.mesh("Hat");
    FixedStep step(0.01);
    runUntil(figure, 2.0f);
    bool sawGrounded = false, sawAirborne = false;
    for (int i = 0; i < 100; i++) {
        const float t = figure.time();
        const float h = figure.hopHeight();             // the height this update uses
        figure.update();
        const Vertex& foot = vertexAt(body, 0);
        const Vertex& crown = vertexAt(body, 9);
        const Vertex& ring = vertexAt(body, 1);         // local (25, 0, 20), below the centre
        (void)t;
        if (h <= Character::kGroundedHeight) {
            sawGrounded = true;
            // The foot is pressed onto the floor, the crown keeps its height, the
            // ring bulges outward.
            EXPECT_NEAR(foot.z, kGroundZ, 1e-3f);
            EXPECT_NEAR(crown.z, h + 70.0f - figure.groundOffset(), 1e-3f);
            EXPECT_GT(ring.x, 25.0f);
        } else {
            sawAirborne = true;
            EXPECT_NEAR(foot.z, h - figure.groundOffset(), 1e-3f);
            EXPECT_NEAR(ring.x, 25.0f, 1e-4f);
            // Not squashed, the body and a part point at the same place coincide.
            const Vector3 onHat = carried(hat, Vector3(0.0f, 0.0f, 70.0f));
            EXPECT_NEAR(onHat.x, crown.x, 1e-3f);
            EXPECT_NEAR(onHat.y, crown.y, 1e-3f);
            EXPECT_NEAR(onHat.z, crown.z, 1e-3f);
        }
    }
    EXPECT_TRUE(sawGrounded);
    EXPECT_TRUE(sawAirborne);
}

TEST(Character, PartsFollowTheBodyWhileRockingAndTurning)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, "0 start\n0 walking on\n1 jumping off\n3 turn left 60");
    Mesh& body = yard.mesh("Body");
    Mesh& hat = yard.mesh("Hat");
    FixedStep step(0.02);
    runUntil(figure, 3.1f);
    ASSERT_NE(figure.turnAngle(), 0.0f);
    ASSERT_NE(figure.rock(), 0.0f);
    // Gliding (h about 15: in the air) while turning and rocking; the crown's rest
    // position and the orientation turn together after each frame's placement.
    for (int i = 0; i < 60; i++) {
        const Vector3 crownRest = vertexAt(body, 9).restPosition();
        figure.update();
        ASSERT_FALSE(figure.isGrounded());
        const Vector3 onHat = carried(hat, crownRest);
        const Vertex& crown = vertexAt(body, 9);
        EXPECT_NEAR(onHat.x, crown.x, 2e-3f) << i;
        EXPECT_NEAR(onHat.y, crown.y, 2e-3f) << i;
        EXPECT_NEAR(onHat.z, crown.z, 2e-3f) << i;
    }
    EXPECT_TRUE(allFinite(figure));
}

TEST(Character, DoorTimeIsClampedToItsTrack)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, nullptr);
    Mesh& door = yard.mesh("Door");
    ASSERT_NEAR(door.rotationEnd(), 1.0f, 1e-4f);
    FixedStep step(0.1);
    figure.update();
    EXPECT_EQ(figure.doorTime(), 0.0f);               // not active yet
    figure.openDoor();
    for (int i = 0; i < 5; i++)
        figure.update();
    EXPECT_NEAR(figure.doorTime(), 0.5f, 1e-5f);
    runUntil(figure, 3.0f);
    EXPECT_FLOAT_EQ(figure.doorTime(), door.rotationEnd());
    ASSERT_TRUE(door.rotationInUse());
    // Open: about 100 degrees about z.
    const float* m = door.rotation().m;
    EXPECT_NEAR(std::fabs(std::atan2(m[1], m[0])) * 57.2958f, 100.0f, 0.5f);
    figure.closeDoor();
    EXPECT_TRUE(figure.isDoorActive());
    figure.update();
    EXPECT_NEAR(figure.doorTime(), door.rotationEnd() - 0.1f, 1e-5f);
    runUntil(figure, 6.0f);
    EXPECT_EQ(figure.doorTime(), 0.0f);
    m = door.rotation().m;
    EXPECT_NEAR(std::atan2(m[1], m[0]), 0.0f, 1e-3f);
    // The door goes back to its start with rewindDoor.
    figure.rewindDoor();
    EXPECT_FALSE(door.rotationInUse());
}

TEST(Character, FlagOperations)
{
    Yard yard;
    Character figure;
    yard.loadFigure(figure, nullptr);
    figure.replaceFlags(Character::kWalking);
    EXPECT_EQ(figure.flags(), 3);                    // walking switched on adds jumping
    figure.replaceFlags(Character::kWalking);
    EXPECT_EQ(figure.flags(), 2);                    // already walking: nothing added
    figure.replaceFlags(Character::kBackward);
    EXPECT_EQ(figure.flags(), 32);
    figure.setFlags(Character::kWalking);
    EXPECT_EQ(figure.flags(), 35);
    figure.clearFlags(Character::kJumping | Character::kBackward);
    EXPECT_EQ(figure.flags(), 2);
}

}  // namespace
