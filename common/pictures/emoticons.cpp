#include "common/pictures/emoticons.h"

#include "common/pictures/shapes.h"

namespace zv::pictures {

const char kEmoteFileNames[kEmoteRows][kEmoteColumns][32] = {
    {"weixiao.gif", "piezui.gif", "se.gif", "fadai.gif", "deyi.gif", "liulei.gif", "haixiu.gif", "bizui.gif",
     "daku.gif", "ganga.gif", "fanu.gif", "tiaopi.gif", "ciya.gif", "jingya.gif", "cahan.gif"},
    {"nanguo.gif", "lenghan.gif", "zhuakuang.gif", "tu.gif", "touxiao.gif", "kaai.gif", "baiyan.gif", "aoman.gif",
     "jie.gif", "kun.gif", "jingkong.gif", "liuhan.gif", "hanxiao.gif", "qiudale.gif", "huaixiao.gif"},
    {"fendou.gif", "zhouma.gif", "xu.gif", "yun.gif", "zhemo.gif", "qiaoda.gif", "zaijian.gif", "guzhang.gif",
     "zuohengheng.gif", "youhengheng.gif", "haqian.gif", "bishi.gif", "weiqu.gif", "kuaikule.gif", "kelian.gif"},
    {"yinxian.gif", "qiang.gif", "ruo.gif", "woshou.gif", "shengli.gif", "baoquan.gif", "gouyin.gif", "ok.gif",
     "shuai.gif", "kulou.gif", "caidao.gif", "shandian.gif", "zhadan.gif", "dao.gif", "bianbian.gif"},
    {"kafei.gif", "chifan.gif", "zhu.gif", "meiguihua.gif", "huaerxiele.gif", "qinyikou.gif", "aixin.gif",
     "xinsuile.gif", "datouse.gif", "datouchan.gif", "geiniyiquan.gif", "geiniyibazhang.gif", "qianzou.gif",
     "kuangoudabing.gif", "kuangouxiantiaoren.gif"},
    {"tizhadan.gif", "tuziyeah.gif", "xiantiaorenyeah.gif", "yeah.gif", "banguilian.gif", "keaiguzhang.gif",
     "keaiyaotou.gif", "keaizhayan.gif", "walawalashuohua.gif", "meimaozaitiao.gif", "keaimojing.gif",
     "naodaizhuanquan.gif", "tuzizhoumeitou.gif", "keaitaoyan.jpg", "keaitianna.jpg"},
    {"datouhan.gif", "baozihan.gif", "hanruyuxia.gif", "xiaozhongdaihan.gif", "weiqudaoku.gif", "kuangku.gif",
     "niuniehaixiu.gif", "songmeigui.gif", "zuoqinyoubao.gif", "qinqin.gif", "langmanwen.gif", "datouyun.gif",
     "mojingdiaoyan.gif", "dabingdiaoyan.gif", "diaoyanbanku.gif"},
    {"huaixiaoguzhang.gif", "huaixiaoluanhuang.gif", "daxiaolanya.gif", "daxiaomojing.gif", "daxiaohaidao.gif",
     "fanbaiyanliezui.gif", "daxiaovshoushi.gif", "miyanxiao.gif", "jiazhuangyaotu.gif", "yankouxiao.gif",
     "luchixiao.gif", "xiaodiaodaya.gif", "beibianhaixiao.gif", "rangnixiaoqiaoniya.gif", "xiaosixiongmao.gif"},
};


namespace {

namespace sh = shapes;

constexpr uint32_t kInk = plat::Rgb(60, 40, 30);

// The lower or upper half of a ring: a smile or a frown.
sh::Shape Arc(double cx, double cy, double r, double width, bool lower) {
  sh::Shape ring = sh::Ring(cx, cy, r, width);
  return {[=](double x, double y) { return (lower ? y >= cy : y <= cy) && ring(x, y); }, ring.left, ring.top,
          ring.right, ring.bottom};
}

void Eyes(plat::Bitmap& b, int kind, bool closed, double dy) {
  for (double cx : {8.0, 16.0}) {
    const double cy = 9.5 + dy;
    // Eyes drawn shut open when they blink.
    if (closed != (kind == 3)) {
      sh::Paint(b, kInk, sh::Line(cx - 2, cy + 0.5, cx + 2, cy + 0.5, 1.3));
    } else if (kind == 0 || kind == 3) {
      sh::Paint(b, kInk, sh::Disc(cx, cy, 1.6));
    } else if (kind == 1) {
      sh::Paint(b, kInk, Arc(cx, cy + 1.5, 2.4, 1.2, false));
    } else {
      sh::Paint(b, 0xFFFFFF, sh::Disc(cx, cy, 2.6));
      sh::Paint(b, kInk, sh::Ring(cx, cy, 2.6, 0.7));
      sh::Paint(b, kInk, sh::Disc(cx + 0.6, cy + 0.4, 1.1));
    }
  }
}

void Mouth(plat::Bitmap& b, int kind, double dy) {
  const double cy = 15.5 + dy;
  switch (kind) {
    case 0: sh::Paint(b, kInk, Arc(12, cy - 2.5, 4.5, 1.3, true)); break;
    case 1:
      sh::Paint(b, plat::Rgb(150, 40, 40), sh::RoundBox(8, cy - 1, 16, cy + 3.5, 2.2));
      sh::Paint(b, plat::Rgb(240, 110, 110), sh::Box(10, cy + 1.8, 14, cy + 3));
      break;
    case 2: sh::Paint(b, kInk, sh::Line(8.5, cy + 1, 15.5, cy + 1, 1.3)); break;
    case 3: sh::Paint(b, kInk, Arc(12, cy + 3.5, 4, 1.3, false)); break;
    case 4: sh::Paint(b, kInk, sh::Ring(12, cy + 1.2, 2.2, 1.1)); break;
    default:
      sh::Paint(b, 0xFFFFFF, sh::Box(7.5, cy - 0.5, 16.5, cy + 3));
      sh::Paint(b, kInk, sh::Line(7.5, cy + 1.25, 16.5, cy + 1.25, 0.8));
      break;
  }
}

void Extra(plat::Bitmap& b, int kind, uint32_t face, double dy) {
  switch (kind) {
    case 1:  // cheeks
      sh::Paint(b, sh::Mix(face, plat::Rgb(240, 90, 110), 0.55), sh::Disc(5.5, 14 + dy, 1.8));
      sh::Paint(b, sh::Mix(face, plat::Rgb(240, 90, 110), 0.55), sh::Disc(18.5, 14 + dy, 1.8));
      break;
    case 2:  // a drop of sweat
      sh::Paint(b, plat::Rgb(70, 150, 235), sh::Disc(19.5, 5.5 + dy, 1.7));
      sh::Paint(b, plat::Rgb(70, 150, 235), sh::Triangle(18, 5, 21, 5, 19.5, 2 + dy));
      break;
    case 3:  // a spark above
      sh::Paint(b, plat::Rgb(250, 200, 40), sh::Triangle(20, 0.5, 22.5, 4.5, 18, 4));
      break;
    default: break;
  }
}

}  // namespace

int EmoteFrameCount(int index) {
  if (index < 0 || index >= kEmoteCount) return 0;
  const int row = index / kEmoteColumns, column = index % kEmoteColumns;
  if (row == 5 && column >= 13) return 1;  // the JPEG stills
  return 2 + index % 3;
}

plat::Bitmap EmoteFrame(int index, int frame) {
  if (frame < 0 || frame >= EmoteFrameCount(index)) return plat::Bitmap(0, 0);
  plat::Bitmap b(kEmoteSide, kEmoteSide);
  b.Fill(0xFFFFFF);
  // Every cell its own hue (47 and 360 share no factor); features by
  // column, rows of two by what stands beside the face.
  const double hue = (index * 47) % 360;
  const uint32_t face = sh::Hsv(hue, 0.42, 1.0), rim = sh::Hsv(hue, 0.7, 0.55);
  const double dy = frame >= 2 ? 1 : 0;  // a nod
  const bool blink = frame % 2 == 1;
  sh::Paint(b, face, sh::Disc(12, 12 + dy, 10.5));
  sh::Paint(b, rim, sh::Ring(12, 12 + dy, 10.5, 1.2));
  Eyes(b, index % 4, blink, dy);
  Mouth(b, (index / 4) % 6, dy);
  Extra(b, (index / 30) % 4, face, dy);
  return b;
}

int EmoteFrameDelayMs(int index, int frame) {
  if (frame < 0 || frame >= EmoteFrameCount(index)) return 0;
  return frame == 0 ? 400 : 200;
}

}  // namespace zv::pictures
