// The ambient effects in a real browser: the sound switch and the one audio context, reduced
// motion, the clock's whisper and the door knock by their tables, the canvas scenes, the cat,
// the brand cat, the coin and the tin box.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPageQuickStart, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

// Counts the audio contexts the page makes; with refuse, making one throws.
function countAudioContexts(refuse) {
  return [(refusing) => {
    window.__audioContexts = 0;
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        if (refusing) throw new Error('audio refused');
        super(...args);
        window.__audioContexts += 1;
      }
    };
  }, !!refuse];
}

const openQuick = (options) => openPageQuickStart(env.browser, env.desktop, options);

const toast = (page) => page.evaluate(() => ({ text: VelkinKit.$('toastPill').textContent, kind: VelkinKit.$('toastPill').className, markup: VelkinKit.$('toastPill').querySelectorAll('b, i, img').length }));

// Every toy once (the tin box's buttons where they reach it), and a theme change.
function playWithEverything(page) {
  return page.evaluate(() => {
    spawnFloatParticles(200, 200);
    spawnKnockWaves(200, 200);
    triggerDoorPlaqueKnock();
    triggerClockWhisper();
    document.querySelector('[data-tin-act="coin"]').click();
    setAmbientMode('firefly', true);
    triggerNightLampGlow(true);
    toggleRoamingCat(true, false);
    jumpRoamingCat();
    triggerCatPurr();
    VelkinKit.$('brandBox').dispatchEvent(new MouseEvent('mouseenter'));
    openEasterTinCard(true);
    applyTheme('sakura', true, true);
    return { coin: VelkinKit.$('toastPill').textContent };
  });
}

test('with the sound switch off no audio context is made, and the effects still show; on, there is one', async () => {
  const off = await openQuick({
    setup: async (p) => {
      await p.addInitScript(...countAudioContexts(false));
      await p.addInitScript(() => localStorage.setItem('velkin.easterSfx', '0'));
    },
  });
  try {
    const { page, errors } = off;
    await playWithEverything(page);
    const shown = await page.evaluate(() => ({
      contexts: window.__audioContexts,
      waves: document.querySelectorAll('.fx-wave').length,
      floats: document.querySelectorAll('.fx-float').length,
      canvas: VelkinKit.$('ambientFxCanvas').classList.contains('on'),
      cat: VelkinKit.$('roamingCatActor').classList.contains('on'),
      tin: !VelkinKit.$('easterTinCard').hidden,
      sfxLabel: VelkinKit.$('btnToggleEasterSfx').textContent,
    }));
    assert.deepEqual(shown, { contexts: 0, waves: 6, floats: shown.floats, canvas: true, cat: true, tin: true, sfxLabel: '拟音：关' });
    assert.ok(shown.floats > 0);

    await page.click('#btnToggleEasterSfx');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnToggleEasterSfx').textContent, localStorage.getItem('velkin.easterSfx'), window.__audioContexts]), ['拟音：开', '1', 1]);
    await page.evaluate(() => { for (const kind of ['knock', 'coin', 'purr', 'chirp', 'chime', 'nonsense']) sfxPlay(kind); });
    assert.equal(await page.evaluate(() => window.__audioContexts), 1, 'one shared audio context');
    await page.click('#btnToggleEasterSfx');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnToggleEasterSfx').textContent, localStorage.getItem('velkin.easterSfx')]), ['拟音：关', '0']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await off.close();
  }

  const refused = await openQuick({ setup: (p) => p.addInitScript(...countAudioContexts(true)) });
  try {
    await playWithEverything(refused.page);
    assert.equal(await refused.page.evaluate(() => window.__audioContexts), 0);
    assert.deepEqual(refused.errors, [], errorText(refused.errors));
  } finally {
    await refused.close();
  }
});

test('under reduced motion the coin answers at once in short, and nothing keeps moving or transformed', async () => {
  const { page, errors, close } = await openQuick({ setup: (p) => p.emulateMedia({ reducedMotion: 'reduce' }) });
  try {
    const texts = [];
    for (const r of [0.05, 0.3, 0.9]) {
      texts.push(await page.evaluate((value) => {
        const random = Math.random;
        Math.random = () => value;
        document.querySelector('[data-tin-act="coin"]').click();
        Math.random = random;
        return [VelkinKit.$('toastPill').textContent, VelkinKit.$('coinTossStage').classList.contains('on')];
      }, r));
    }
    assert.deepEqual(texts, [
      ['•叮——旧硬币骨碌碌滚进桌缝立住了！两边都别纠结，先去倒杯水歇五分钟', false],
      ['•叮——硬币停在桌角：正面朝上 · 就按你心里刚冒出来的第一个念头去做吧', false],
      ['•叮——硬币停在桌角：反面朝上 · 今天先放一放也没关系，天又不会塌下来', false],
    ]);

    await playWithEverything(page);
    await page.evaluate(() => navGo('world:shop', 'nav'));
    await page.waitForTimeout(100);
    const still = await page.evaluate(() => ({
      animations: document.getAnimations().map((a) => (a.effect && a.effect.target && (a.effect.target.id || a.effect.target.className)) || '?'),
      frames: runningFrames(),
      marks: document.querySelectorAll('.fx-float, .fx-wave, .fx-ripple').length,
      transforms: ['roamingCatActor', 'brandBox', 'coinTossStage', 'navBgHl', 'easterTinCard']
        .concat([...document.querySelectorAll('#roamingCatActor *, #brandBox *, #btnTheme svg')].map((el, i) => (el.id = el.id || 'x' + i)))
        .filter((id) => getComputedStyle(VelkinKit.$(id)).transform !== 'none'),
      theme: document.documentElement.dataset.theme,
      canvasMode: VelkinKit.$('ambientFxCanvas').dataset.mode,
      cat: VelkinKit.$('roamingCatActor').classList.contains('on'),
    }));
    assert.deepEqual(still, {
      animations: [], frames: { nav: false, ambient: false, cat: false }, marks: 0, transforms: [], theme: 'sakura', canvasMode: 'firefly', cat: true,
    });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the clock whispers by the world hour, and the knock answers by the door sign', async () => {
  const { page, errors, close } = await openQuick();
  try {
    await page.evaluate(() => {
      window.getIdentityName = () => '<b>阿澄</b>';
      window.pron = () => '她';
    });
    const whisper = async (time) => {
      // the world clock as the last overview read tells it
      await page.evaluate((overview) => { window.lastWorldOverview = () => overview; },
        { world: { data: { clock: { local_time: '2025-05-01T' + time + ':00+09:00' } } } });
      return page.evaluate(() => {
        setAmbientMode('off');
        document.body.classList.remove('night-lamp-glow');
        triggerClockWhisper();
        return { ...(() => ({ text: VelkinKit.$('toastPill').textContent, markup: VelkinKit.$('toastPill').querySelectorAll('b').length }))(), lamp: document.body.classList.contains('night-lamp-glow'), scene: VelkinKit.$('ambientFxCanvas').dataset.mode };
      });
    };
    const clockCases = [
      ['03:30', '•已经 03:30 了，屋角留着一盏最暗的暖灯，不用勉强马上睡，累了就靠会儿', true, 'firefly'],
      ['11:11', '•刚好撞见 11:11 —— 替你把这一秒偷偷折进书页角里啦', false, 'off'],
      ['12:34', '•刚好撞见 12:34 —— 替你把这一秒偷偷折进书页角里啦', false, 'off'],
      ['06:05', '•06:05 · 清晨第一缕风刚漫过窗台，水壶还温在炉子上呢', false, 'off'],
      ['10:20', '•10:20 · 白天光线正好，各自忙各自的事也很踏实', false, 'off'],
      ['15:40', '•15:40 · 午后最容易犯困的钟点，伸个懒腰喝口水吧', false, 'off'],
      ['19:05', '•19:05 · 天色慢下来了，屋里亮着灯等风凉', false, 'off'],
      ['23:10', '•23:10 · 夜深安静下来了，<b>阿澄</b>这边的灯影也调柔了一档', false, 'off'],
      ['00:40', '•00:40 · 夜深安静下来了，<b>阿澄</b>这边的灯影也调柔了一档', false, 'off'],
    ];
    for (const [time, text, lamp, scene] of clockCases) {
      assert.deepEqual(await whisper(time), { text, markup: 0, lamp, scene }, time);
    }

    const knock = async (signKey) => {
      // the desk's door sign as the desk strip last read it
      if (signKey !== undefined) await page.evaluate((key) => { window.deskDoorSignKey = () => key; }, signKey);
      return page.evaluate(() => {
        triggerDoorPlaqueKnock();
        return VelkinKit.$('toastPill').textContent;
      });
    };
    assert.equal(await knock(undefined), '•笃、笃——指节轻叩在温润的木牌上，木牌荡了两下发出清脆闷响。', 'no desk read yet');
    const knockCases = [
      ['AT_HOME_OPEN|desk', '•笃、笃——门没锁，屋里传来椅子轻轻挪动的声音：「门虚掩着呢，直接进来呀。」'],
      ['FOCUSED_WORK|draft', '•笃、笃——屋里笔尖顿了一下，隔着门板闷闷应了一声：「听见啦，等我把这一小段收个尾。」'],
      ['RESTING|nap', '•笃……你抬起指节又放轻了力道，门后只有均匀安静的呼吸声，还是别吵醒她啦。'],
      ['OUT_IN_TOWN|cafe', '•笃、笃——只有空屋子的轻微回音，风吹得木牌轻轻晃了两下，<b>阿澄</b>还没回屋呢。'],
      ['RESTING', '•笃、笃——指节轻叩在温润的木牌上，木牌荡了两下发出清脆闷响。'],
      ['', '•笃、笃——指节轻叩在温润的木牌上，木牌荡了两下发出清脆闷响。'],
    ];
    for (const [signKey, text] of knockCases) assert.equal(await knock(signKey), text, signKey);

    // A right-click on the desk's door tile knocks there and shakes the tile.
    await page.evaluate(() => {
      navGo('her', 'nav');
      VelkinKit.$('page-her').insertAdjacentHTML('afterbegin', '<button id="deskDoorTile" class="desk-tile" style="width:200px;height:80px">门牌</button>');
    });
    // The shake, the wave and the ripple end after a moment: they are recorded as they appear, so a
    // slow machine cannot miss them.
    await page.evaluate(() => {
      const tile = VelkinKit.$('deskDoorTile');
      window.tileEffects = { knock: false, wave: false, ripples: 0 };
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.target === tile && tile.classList.contains('knock')) tileEffects.knock = true;
          for (const node of change.addedNodes) {
            if (node.nodeType !== 1) continue;
            if (node.classList.contains('fx-wave')) tileEffects.wave = true;
            if (node.classList.contains('fx-ripple') && tile.contains(node)) tileEffects.ripples++;
          }
        }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    });
    await page.click('#deskDoorTile', { button: 'right' });
    await page.waitForFunction(() => tileEffects.knock && tileEffects.wave);
    await page.click('#deskDoorTile');
    await page.waitForFunction(() => tileEffects.ripples > 0);
    assert.equal(await page.evaluate(() => tileEffects.ripples), 1, 'a left press ripples inside the tile');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the canvas cycles its scenes, the cat comes and goes, the brand purrs and the coin lands', async () => {
  const { page, errors, close } = await openQuick();
  try {
    const steps = [];
    for (let i = 0; i < 4; i++) {
      steps.push(await page.evaluate(() => {
        document.querySelector('[data-tin-act="ambient"]').click();
        return [VelkinKit.$('ambientFxCanvas').dataset.mode, VelkinKit.$('toastPill').textContent, document.querySelector('[data-tin-act="ambient"]').textContent, runningFrames().ambient];
      }));
    }
    assert.deepEqual(steps, [
      ['firefly', '•已点亮「夏夜流萤」· 移动鼠标可带起轻风拨动微景', '换细雨', true],
      ['rain', '•已点亮「海风细雨」· 移动鼠标可带起轻风拨动微景', '换初樱', true],
      ['sakura', '•已点亮「初樱微风」· 移动鼠标可带起轻风拨动微景', '关微景', true],
      ['off', '✓已收起窗外微景画布', '开流萤', false],
    ]);
    assert.equal(await page.evaluate(() => setAmbientMode('<script>', true)), 'off');

    // The cat: down, then with the pointer resting near the bottom it paces toward it.
    await page.evaluate(() => openEasterTinCard(true));
    await page.click('[data-tin-act="roam"]');
    assert.deepEqual(await page.evaluate(() => [cat.active, VelkinKit.$('toastPill').textContent, document.querySelector('[data-tin-act="roam"]').textContent]),
      [true, '•小猫从屋檐跳下来溜达啦 · 点它会翻跟头，鼠标放底边能逗它跑，右键送回屋檐', '送回屋檐']);
    const pacing = await page.evaluate(() => {
      stopCatFrames();
      Object.assign(fxPointer, { x: 400, y: window.innerHeight - 20, seen: true });
      Object.assign(cat, { x: 34, vx: 1.35, facing: 1, mode: 'sit', ticks: 50 });
      const xs = [];
      for (let i = 0; i < 200; i++) {
        stepCat();
        xs.push(cat.x);
      }
      const nearest = Math.min(...xs.map((x) => Math.abs(x + 24 - 400)));
      fxPointer.x = 40;
      stepCat();
      return { first: xs[0], nearest, facingBack: cat.facing, speedBack: cat.vx };
    });
    assert.deepEqual(pacing, { first: 34 + 2.05, nearest: pacing.nearest, facingBack: -1, speedBack: -2.05 });
    assert.ok(pacing.nearest <= 36 + 2.05, 'the cat comes within 36 px of the pointer: ' + pacing.nearest);

    await page.click('#roamingCatActor', { button: 'right', force: true });
    assert.deepEqual(await page.evaluate(() => [cat.active, VelkinKit.$('toastPill').textContent, document.querySelector('[data-tin-act="roam"]').textContent]),
      [false, '✓小猫轻巧一跃，跳回左上角屋檐打盹去啦', '唤它下来']);

    // Five quick clicks on the brand: the fifth purrs, and sends the cat down silently.
    await page.evaluate(() => { window.getIdentityName = () => '阿澄'; });
    await page.evaluate(() => { for (let i = 0; i < 5; i++) VelkinKit.$('brandBox').click(); });
    assert.deepEqual(await page.evaluate(() => [cat.active, VelkinKit.$('toastPill').textContent, brandCat.purrs]),
      [true, '•咕噜噜——小猫从左上角屋檐跳下来溜达啦！（点它会翻跟头，右键送它回屋檐）', 1]);
    const purrs = await page.evaluate(() => {
      const texts = [];
      for (let i = 0; i < 6; i++) {
        triggerCatPurr();
        texts.push(VelkinKit.$('toastPill').textContent);
      }
      return texts;
    });
    assert.deepEqual(purrs, [
      '•耳朵尖都揉热啦，阿澄在屋里好像听见动静往窗边瞄了一眼',
      '•小猫把尾巴一卷背过身去了：今天摸够本啦，暂不营业',
      '•小猫抖了抖胡须，掉下一小片晒过太阳的干草叶',
      '•小猫打了个细细的哈欠，把下巴搁回爪子上了',
      '•屋檐上传来两声很轻的呼噜，像老旧收音机调准了频道',
      '•小猫眯着一只眼看你：再摸也不会替阿澄给你开后门的',
    ]);

    // The coin: on its edge this time; it lands, says so, and a click tosses again.
    await page.evaluate(() => {
      const random = Math.random;
      Math.random = () => 0.05;
      document.querySelector('[data-tin-act="coin"]').click();
      Math.random = random;
      document.querySelector('[data-tin-act="coin"]').click();
    });
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('coinTossStage').classList.contains('on'), coinToss.tossing]), [true, true]);
    await page.waitForFunction(() => !coinToss.tossing);
    assert.equal((await toast(page)).text, '•叮——旧硬币居然竖直立在桌缝里了！两边都别纠结，先去倒杯水歇五分钟（点硬币可重抛）');
    await page.click('#coinTossStage .coin');
    assert.equal(await page.evaluate(() => coinToss.tossing), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the palette and the tin box reach the toys, and the version badge keeps its secret for five clicks', async () => {
  const { page, errors, close } = await openQuick({
    setup: (p) => p.route((url) => url.origin === env.desktop.origin && url.pathname === '/', async (route) => {
      const response = await route.fetch();
      const body = (await response.text()).replace('<div id="ssec-env" class="set-sec" data-ssec-pane="env">',
        '<div id="ssec-env" class="set-sec" data-ssec-pane="env"><span id="updLatest" class="tag">v0.8.0</span>');
      await route.fulfill({ response, body });
    }),
    query: '?badge=1',
  });
  try {
    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on'));
    await page.fill('#fCmdInput', 'secret');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => !VelkinKit.$('easterTinCard').hidden), true);
    await page.click('#btnCloseEasterTin');
    assert.equal(await page.evaluate(() => VelkinKit.$('easterTinCard').hidden), true);

    await page.evaluate(() => navGo('settings:env', 'nav'));
    assert.equal(await page.evaluate(() => VelkinKit.$('updLatest').title), '连点 5 下查看小屋手作印记');
    const toasts = await page.evaluate(() => {
      const seen = [];
      for (let i = 0; i < 5; i++) {
        VelkinKit.$('updLatest').click();
        seen.push(VelkinKit.$('toastPill').textContent);
      }
      return seen;
    });
    assert.equal(toasts.filter((t) => t.includes('屋檐下有自己脾气')).length, 1);
    assert.equal(toasts[4], '•velkin · 不做有求必应的客服，只做屋檐下有自己脾气和呼吸的活人陪伴');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
