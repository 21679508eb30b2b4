import json,sys,os
out=sys.argv[1]
def P(road,s,lane=-1,t=None,**kw):
    d={"road":str(road),"s":s,"lane":lane}
    if t is not None: d["t"]=t
    d.update(kw); return d
def Z(kind,road,s,lane=-1,**kw):
    d={"kind":kind}; d.update(P(road,s,lane)); d.update(kw); return d
def park(road,s,lane=-1,kind="park"):
    d={"kind":kind}; d.update(P(road,s,lane,0.6 if lane>0 else -0.6)); return d
def fin(road,s,lane=-1,kind="finish"):
    d={"kind":kind}; d.update(P(road,s,lane)); return d
def write(env,name,world,l):
    d={"world":world}; d.update(l)
    os.makedirs(os.path.join(out,env),exist_ok=True)
    with open(os.path.join(out,env,name+'.json'),'w') as f:
        json.dump(d,f,indent=1); f.write('\n')
D={}
D[0]=dict(goal="Fasten your belt, drive down the main street and park at the kerb", spawn=P("s1",20), finish=park("s1",110))
D[1]=dict(goal="Signal left at the corner and drive up to the finish", spawn=P("s1",20), route=[P("s4",40)], finish=fin("s4",100))
D[2]=dict(goal="Under 50 in the zone, stop at the line, then back into the bay", spawn=P("s3",10),
  zones=[Z("speed_limit","s3",40,length=30),Z("stop","s3",110)], route=[P("s2",20)], finish=park("s2",80,kind="reverse_park"))
D[3]=dict(goal="Low beam on for the light check, then pull in by the fuel station", spawn=P("d1",20),
  zones=[Z("headlight_check","d1",150)], finish=park("d1",300))
D[4]=dict(goal="Milestone: a lap of the town, every corner signalled, then park", spawn=P("s1",20),
  route=[P("s4",60),P("s2",70,1)], finish=park("s3",60,1))
D[5]=dict(goal="The long desert road: two speed-limit zones, stay under 50", cruise_kmh=70, spawn=P("d1",20),
  zones=[Z("speed_limit","d1",200,length=100),Z("speed_limit","d1",600,length=100)], finish=fin("d1",900))
D[6]=dict(goal="Two full stops at the town's stop lines, then the judge", spawn=P("s3",10),
  zones=[Z("stop","s3",110),Z("stop","s2",130)], route=[P("s2",20)], finish=fin("s4",60,1,"stop_judge"))
D[7]=dict(goal="Signal right at the corner and take the bonus checkpoint", spawn=P("s3",10), route=[P("s2",20)],
  zones=[Z("bonus","s2",60)], finish=fin("s2",125))
D[8]=dict(goal="Speed zone, stop line, a left turn, then park at the kerb", spawn=P("s1",10),
  zones=[Z("speed_limit","s1",30,length=40),Z("stop","s1",130)], route=[P("s4",20)], finish=park("s4",90))
D[9]=dict(goal="Milestone: in from the desert, through town, a stop and a bay", spawn=P("d1",4600),
  zones=[Z("bonus","d1",4900),Z("stop","s2",130)], route=[P("s2",40)], finish=park("s4",40,1))
D[10]=dict(goal="Stand in each bay until its bar is full; each opens the next", spawn=P("s1",10),
  route=[P("s1",45,-1,-0.6,bay=True),P("s1",95,-1,-0.6,bay=True),P("s4",20)], finish=park("s4",90))
D[11]=dict(goal="Turn right at the corner and back into the bay", spawn=P("s2",10), route=[P("s4",110,1)], finish=park("s4",50,1,"reverse_park"))
D[12]=dict(goal="Parked cars line the street: pass them without a touch and park", spawn=P("s3",10),
  parked=[P("s3",40,-1,-2.7),P("s3",60,-1,-2.7),P("s3",80,-1,-2.7)], finish=park("s3",100))
D[13]=dict(goal="A cyclist and a car cross the street: let them pass", spawn=P("s1",10),
  movers=[{"kind":"bicycle",**P("s1",60),"across":20},{"kind":"car",**P("s1",100),"across":20}], finish=fin("s1",130))
D[14]=dict(goal="Milestone: lights, speed, a stop line, a right turn and a reverse park", spawn=P("s3",5),
  zones=[Z("headlight_check","s3",30),Z("speed_limit","s3",50,length=30),Z("stop","s3",110)], route=[P("s2",20)], finish=park("s2",90,kind="reverse_park"))
D[15]=dict(goal="Six mistakes lose: speed zone, stop line, two right turns and a bay", spawn=P("s2",10),
  zones=[Z("speed_limit","s2",40,length=40),Z("stop","s2",130)], route=[P("s4",60,1),P("s1",100,1)], finish=park("s1",50,1))
D[16]=dict(goal="Six mistakes lose: speed zone, a left turn and two bays before the last", spawn=P("s4",10),
  zones=[Z("speed_limit","s4",30,length=30)], route=[P("s2",130,1)], bays=[P("s2",100,1,0.6),P("s2",60,1,0.6)], finish=park("s2",20,1))
D[17]=dict(goal="Six mistakes lose: two stop lines round a corner, then the judge", spawn=P("s1",10),
  zones=[Z("stop","s1",130),Z("stop","s4",110)], route=[P("s4",20)], finish=fin("s2",100,1,"stop_judge"))
D[18]=dict(goal="Six mistakes lose: parked cars, a crossing cyclist and a reverse park", spawn=P("s3",5),
  parked=[P("s3",30,-1,-2.7),P("s3",50,-1,-2.7)], movers=[{"kind":"bicycle",**P("s3",80),"across":20}], route=[P("s2",20)], finish=park("s2",70,kind="reverse_park"))
D[19]=dict(goal="Six mistakes lose: the whole town, every rule on one drive", spawn=P("s1",5),
  zones=[Z("bonus","s1",40),Z("stop","s1",130),Z("speed_limit","s4",30,length=40),Z("headlight_check","s4",90)],
  route=[P("s4",20),P("s2",130,1)], bays=[P("s2",80,1,0.6)], finish=park("s3",60,1))
for i,l in D.items(): write("desert","%02d"%i,"desert",l)
write("desert","free","desert",dict(goal="Drive where you like: traffic is on and there is no finish", loop=True,
  spawn=P("s1",20), route=[P("s4",60),P("s2",70,1),P("s3",60,1)]))
for env in ("city","jungle","desert"):
    pass
for env,world,length in (("city","city_track",1090.8),("jungle","jungle_track",1277.2),("desert","desert_track",1790.1)):
    q=[round(length*f) for f in (0.25,0.5,0.75)]
    write(env,"race",world,dict(goal="Race: through every checkpoint to the finish line, as fast as you can", cruise_kmh=75,
        spawn=P("t1",6), route=[P("t1",q[0]),P("t1",q[1]),P("t1",q[2])], finish=fin("t1",round(length-40))))
L={}
L[0]=dict(goal="Lesson: switch the low beam on and drive through the light check", spawn=P("speed",20),
  zones=[Z("headlight_check","speed",80)], finish=fin("speed",200))
L[1]=dict(goal="Lesson: fasten the belt, start the engine and drive to the finish", spawn=P("speed",20), finish=fin("speed",150))
L[2]=dict(goal="Lesson: steer through the cone lane without touching a cone", spawn=P("w1",10),
  route=[P("cones",60),P("cones",124,-1,1.5),P("cones",140)], finish=fin("cones",200))
L[7]=dict(goal="Lesson: signal before each turn, left and left again", spawn=P("speed",20),
  route=[P("e1",30),P("cones",120,1)], finish=fin("cones",60,1))
L[8]=dict(goal="Lesson: stop at both stop lines, keep under 50 on the speed lane, then the judge", spawn=P("w1",5),
  zones=[Z("stop","cones",97),Z("stop","e1",15,1),Z("speed_limit","speed",200,1,length=60)], route=[P("cones",120),P("speed",210,1)],
  finish=fin("speed",100,1,"stop_judge"))
L[9]=dict(goal="Lesson: park forward in the first bay, then back into the second", spawn=P("w2",10),
  route=[P("park",30),P("park",70,-1,-0.6,bay=True)], finish=park("park",150,kind="reverse_park"))
for i,l in L.items(): write("learning","%02d"%i,"learning_ground",l)
def lesson(goal, actor, second):
    return dict(goal=goal, spawn=P("speed",10),
      lesson={"trigger":P("speed",50),"crossing":P("speed",100,0,0,lane=0) if False else {"road":"speed","s":100,"t":0},
              "actors":[{"kind":actor,"along":-4}] + ([{"kind":second,"along":6,"waiting":True}] if second else [])},
      finish=fin("speed",190,kind="lesson_check"))
L3=lesson("Lesson: a car crosses ahead; wait, then drive on past the two crossings","car","car")
L4=lesson("Lesson: a pedestrian crosses; give way, then drive on","man","man")
L5=lesson("Lesson: a cyclist crosses; let both riders pass before you go on","cycle","cycle")
L6=dict(goal="Lesson: read the hint and wait for the road users crossing ahead", spawn=P("speed",10),
  lesson={"trigger":P("speed",50),"crossing":{"road":"speed","s":100,"t":0},
          "actors":[{"kind":"man","along":-4,"waiting":True},{"kind":"cycle","along":6,"waiting":True}]},
  finish=fin("speed",190,kind="lesson_check"))
for i,l in ((3,L3),(4,L4),(5,L5),(6,L6)): write("learning","%02d"%i,"learning_ground",l)
J={}
J[0]=dict(goal="Fasten your belt, drive through the village and park at the kerb", spawn=P("v1",20), finish=park("v1",100))
J[1]=dict(goal="Signal left at the village corner and drive up to the finish", spawn=P("v1",20), route=[P("v3",30)], finish=fin("v3",90))
J[2]=dict(goal="Under 50 in the zone, stop at the line, then back into the bay", spawn=P("v1",10),
  zones=[Z("speed_limit","v1",30,length=30),Z("stop","v1",118)], route=[P("v3",20)], finish=park("v3",80,kind="reverse_park"))
J[3]=dict(goal="Low beam on under the trees for the light check, then park", spawn=P("v1",10),
  zones=[Z("headlight_check","v1",60)], route=[P("v3",20)], finish=park("v3",70))
J[4]=dict(goal="Milestone: round the village, every corner signalled, then park", spawn=P("v1",20),
  route=[P("v3",60),P("v2",60,1)], finish=park("v1",80))
J[5]=dict(goal="Two speed-limit zones through the village: stay under 50", cruise_kmh=60, spawn=P("v1",10),
  zones=[Z("speed_limit","v1",40,length=50),Z("speed_limit","v3",30,length=50)], route=[P("v3",20)], finish=fin("v3",100))
J[6]=dict(goal="Two full stops at the village stop lines, then the judge", spawn=P("v1",10),
  zones=[Z("stop","v1",118),Z("stop","v3",100)], route=[P("v3",20)], finish=fin("v2",60,1,"stop_judge"))
J[7]=dict(goal="Signal right at the top of the village and take the bonus", spawn=P("v2",10),
  route=[P("v3",100,1)], zones=[Z("bonus","v3",60,1)], finish=fin("v3",25,1))
J[8]=dict(goal="Speed zone, stop line, a left turn, then park at the kerb", spawn=P("v1",10),
  zones=[Z("speed_limit","v1",30,length=40),Z("stop","v1",118)], route=[P("v3",20)], finish=park("v3",90))
J[9]=dict(goal="Milestone: a bonus, two turns, a stop line and a bay", spawn=P("v2",10),
  zones=[Z("bonus","v2",50),Z("stop","v3",14,1)], route=[P("v3",100,1),P("v1",100,1)], finish=park("v1",50,1))
J[10]=dict(goal="Stand in each bay until its bar is full; each opens the next", spawn=P("v1",10),
  route=[P("v1",45,-1,-0.6,bay=True),P("v1",85,-1,-0.6,bay=True),P("v3",20)], finish=park("v3",80))
J[11]=dict(goal="Turn left at the corner and back into the bay", spawn=P("v1",20), route=[P("v3",20)], finish=park("v3",70,kind="reverse_park"))
J[12]=dict(goal="Parked cars line the village street: pass them without a touch and park", spawn=P("v1",10),
  parked=[P("v1",40,-1,-2.7),P("v1",60,-1,-2.7),P("v1",80,-1,-2.7)], finish=park("v1",110))
J[13]=dict(goal="A cyclist and a car cross the village street: let them pass", spawn=P("v1",10),
  movers=[{"kind":"bicycle",**P("v1",60),"across":20},{"kind":"car",**P("v3",50),"across":20}], route=[P("v3",20)], finish=fin("v3",100))
J[14]=dict(goal="Milestone: lights, speed, a stop line, a right turn and a reverse park", spawn=P("v2",5),
  zones=[Z("headlight_check","v2",20),Z("speed_limit","v2",40,length=30),Z("stop","v2",100)], route=[P("v3",100,1)], finish=park("v3",40,1,"reverse_park"))
J[15]=dict(goal="Six mistakes lose: speed zone, stop line, two turns and a bay", spawn=P("v1",10),
  zones=[Z("speed_limit","v1",30,length=40),Z("stop","v1",118)], route=[P("v3",30),P("v2",80,1)], finish=park("v2",30,1))
J[16]=dict(goal="Six mistakes lose: speed zone, a turn and two bays before the last", spawn=P("v2",10),
  zones=[Z("speed_limit","v2",20,length=30)], route=[P("v3",100,1),P("v3",75,1,0.6,bay=True),P("v3",45,1,0.6,bay=True)], finish=park("v1",80,1))
J[17]=dict(goal="Six mistakes lose: two stop lines round the village, then the judge", spawn=P("v1",10),
  zones=[Z("stop","v1",118),Z("stop","v3",100)], route=[P("v3",20)], finish=fin("v2",40,1,"stop_judge"))
J[18]=dict(goal="Six mistakes lose: parked cars, a crossing cyclist and a reverse park", spawn=P("v1",5),
  parked=[P("v1",30,-1,-2.7),P("v1",50,-1,-2.7)], movers=[{"kind":"bicycle",**P("v1",80),"across":20}], route=[P("v3",20)], finish=park("v3",70,kind="reverse_park"))
J[19]=dict(goal="Six mistakes lose: the whole village, every rule on one drive", spawn=P("v1",5),
  zones=[Z("bonus","v1",40),Z("stop","v1",118),Z("speed_limit","v3",20,length=30),Z("headlight_check","v3",70)],
  route=[P("v3",10),P("v2",90,1),P("v2",50,1,0.6,bay=True)], finish=park("v1",60))
for i,l in J.items(): write("jungle","%02d"%i,"jungle",l)
write("jungle","free","jungle",dict(goal="Drive where you like: traffic is on and there is no finish", loop=True,
  spawn=P("v1",20), route=[P("v3",60),P("v2",60,1)]))
