#include "launcher/texts.h"

#include <cstring>
#include <string>

#include "launcher/ui.h"
#include "shared/menu_words.h"

namespace ui {

namespace {

// clang-format off
constexpr std::array<WordRow, kLauncherWordRows> kWords = {{
    {"Features", "Recursos", "Funciones", "機能", "Fonctions"},
    {"Controllers", "Controles", "Controles", "コントローラー", "Commandes"},
    {"Controls", "Controles", "Controles", "操作", "Commandes"},
    {"Game", "Jogo", "Juego", "ゲーム", "Jeu"},
    {"native port", "port nativo", "port nativo", "ネイティブ移植", "portage natif"},
    {"Unofficial local prototype.", "Protótipo local não oficial.", "Prototipo local no oficial.",
     "非公式のローカル試作版です。", "Prototype local non officiel."},
    {"ROM SET", "ROM DO JOGO", "ROM DEL JUEGO", "ゲームROM", "ROM DU JEU"},
    {"DISPLAY", "TELA", "PANTALLA", "画面", "AFFICHAGE"},
    {"SOUND", "SOM", "SONIDO", "音声", "SON"},
    {"LANGUAGE", "IDIOMA", "IDIOMA", "言語", "LANGUE"},
    {"TRAINING MODE", "MODO DE TREINO", "MODO DE ENTRENAMIENTO", "トレーニングモード", "MODE ENTRAÎNEMENT"},
    {"DUMMY", "BONECO", "MANIQUÍ", "ダミー", "MANNEQUIN"},
    {"GAME", "JOGO", "JUEGO", "ゲーム", "JEU"},
    {"Full screen", "Tela cheia", "Pantalla completa", "フルスクリーン", "Plein écran"},
    {"F11 switches while playing.", "F11 alterna durante o jogo.", "F11 la cambia durante la partida.",
     "プレイ中はF11で切り替えます。", "F11 bascule pendant la partie."},
    {"Muted", "Mudo", "Silencio", "ミュート", "Muet"},
    {"Start the game with no sound. The game's menu switches it back on.",
     "Inicia o jogo sem som. O menu do jogo liga o som de novo.",
     "Inicia el juego sin sonido. El menú del juego lo vuelve a activar.",
     "音声なしでゲームを始めます。ゲームのメニューで元に戻せます。",
     "Lance le jeu sans le son. Le menu du jeu le réactive."},
    {"Custom soundtrack", "Trilha sonora personalizada", "Banda sonora personalizada", "カスタムサウンドトラック",
     "Bande-son personnalisée"},
    {"Your own music, played in place of the board's music while the Custom soundtrack feature is on: a folder of "
     "music plays as a playlist, or files named as the songs.txt the game writes there replace those songs. None "
     "chosen: the soundtrack folder in the game's own folder.",
     "Sua própria música, tocada no lugar da música da placa enquanto o recurso Trilha sonora personalizada estiver "
     "ligado: uma pasta de músicas toca como playlist, ou arquivos com os nomes do songs.txt que o jogo escreve ali "
     "substituem essas músicas. Nenhuma escolhida: a pasta soundtrack na pasta do próprio jogo.",
     "Tu propia música, en lugar de la música de la placa mientras la función Banda sonora personalizada esté "
     "activada: una carpeta de música suena como lista de reproducción, o los archivos con los nombres del songs.txt "
     "que el juego escribe allí sustituyen esas canciones. Sin elegir: la carpeta soundtrack en la carpeta del "
     "propio juego.",
     "カスタムサウンドトラック機能がオンのとき、基板の音楽の代わりに自分の音楽を再生します。音楽のフォルダーは"
     "プレイリストとして再生され、ゲームがそこに書き出すsongs.txtの名前を付けたファイルはその曲を置き換えます。"
     "未選択の場合：ゲームのフォルダー内のsoundtrackフォルダー。",
     "Votre propre musique, jouée à la place de celle de la borne tant que la fonction Bande-son personnalisée est "
     "active : un dossier de musique est joué comme une liste de lecture, ou des fichiers nommés comme dans le "
     "songs.txt que le jeu y écrit remplacent ces morceaux. Aucun choisi : le dossier soundtrack dans le dossier du "
     "jeu."},
    {"Pure plays the game exactly as it was in the arcade. Enhanced turns on the improvements; or pick your own.",
     "Puro joga exatamente como no arcade. Melhorado liga as melhorias; ou escolha as suas.",
     "Puro juega exactamente como en el arcade. Mejorado activa las mejoras; o elige las tuyas.",
     "ピュアはアーケード版そのままです。拡張は改良をオンにします。自分で選ぶこともできます。",
     "Pur joue exactement comme en arcade. Amélioré active les améliorations ; ou faites votre choix."},
    {"Pure: as in the arcade", "Puro: como no arcade", "Puro: como en el arcade", "ピュア：アーケード版",
     "Pur : comme en arcade"},
    {"Choose your own brmark.zip ROM set. The launcher reads it without changing it. Esc or F1 opens the in-game menu.",
     "Escolha a sua própria ROM brmark.zip. O launcher lê a ROM sem alterá-la. Esc ou F1 abre o menu do jogo.",
     "Elige tu propia ROM brmark.zip. El lanzador la lee sin modificarla. Esc o F1 abre el menú del juego.",
     "自分のbrmark.zip ROMを選んでください。ランチャーは読み込むだけで変更しません。ゲーム中はEscかF1でメニューを開きます。",
     "Choisissez votre propre ROM brmark.zip. Le lanceur la lit sans la modifier. Échap ou F1 ouvre le menu du jeu."},
    {"No ROM chosen. Choose brmark.zip.", "Nenhuma ROM selecionada. Escolha brmark.zip.",
     "Ninguna ROM seleccionada. Elige brmark.zip.", "ROMが未選択です。brmark.zipを選んでください。",
     "Aucune ROM sélectionnée. Choisissez brmark.zip."},
    {"Choose…", "Escolher…", "Elegir…", "選択…", "Choisir…"},
    {"Choose folder…", "Escolher pasta…", "Elegir carpeta…", "フォルダーを選択…", "Choisir un dossier…"},
    {"Play", "Jogar", "Jugar", "プレイ", "Jouer"},
    {"Play###play", "Jogar###play", "Jugar###play", "プレイ###play", "Jouer###play"},
    {"Playing…###play", "Jogando…###play", "Jugando…###play", "プレイ中…###play", "En cours…###play"},
    {"Playing…", "Jogando…", "Jugando…", "プレイ中…", "En cours…"},
    {"Checking…", "Verificando…", "Comprobando…", "確認中…", "Vérification…"},
    {"Interface language", "Idioma da interface", "Idioma de la interfaz", "表示言語", "Langue de l'interface"},
    {"Changes the launcher and game menus.", "Muda o launcher e os menus do jogo.",
     "Cambia el lanzador y los menús del juego.", "ランチャーとゲームメニューの言語を変えます。",
     "Change le lanceur et les menus du jeu."},
    {"The keyboard always works. Gamepads show up here when connected; press buttons and move the sticks to check "
     "they work.",
     "O teclado sempre funciona. Os controles aparecem aqui quando conectados; aperte botões e mova os direcionais "
     "para testar.",
     "El teclado siempre funciona. Los mandos aparecen aquí al conectarlos; pulsa botones y mueve los sticks para "
     "comprobarlos.",
     "キーボードは常に使えます。ゲームパッドは接続するとここに表示されます。ボタンを押したりスティックを動かしたりして"
     "確認してください。",
     "Le clavier fonctionne toujours. Les manettes apparaissent ici une fois branchées ; appuyez sur les boutons et "
     "bougez les sticks pour les vérifier."},
    {"CONNECTED", "CONECTADOS", "CONECTADOS", "接続中", "CONNECTÉES"},
    {"No controllers connected", "Nenhum controle conectado", "No hay mandos conectados",
     "コントローラーが接続されていません", "Aucune manette branchée"},
    {"TEST", "TESTE", "PRUEBA", "テスト", "TEST"},
    {"Test", "Testar", "Probar", "テスト", "Tester"},
    {"Testing", "Testando", "Probando", "テスト中", "Test en cours"},
    {"BUTTONS", "BOTÕES", "BOTONES", "ボタン", "BOUTONS"},
    {"Buttons", "Botões", "Botones", "ボタン", "Boutons"},
    {"Sticks", "Direcionais", "Sticks", "スティック", "Sticks"},
    {"(press any button)", "(aperte qualquer botão)", "(pulsa cualquier botón)", "（いずれかのボタンを押してください）",
     "(appuyez sur un bouton)"},
    {"3 punches", "3 socos", "3 puñetazos", "パンチ3つ同時", "3 poings"},
    {"3 kicks", "3 chutes", "3 patadas", "キック3つ同時", "3 pieds"},
    {"Keyboard", "Teclado", "Teclado", "キーボード", "Clavier"},
    {"Gamepad", "Controle", "Mando", "ゲームパッド", "Manette"},
    {"Player 1", "Jogador 1", "Jugador 1", "プレイヤー1", "Joueur 1"},
    {"Player 2", "Jogador 2", "Jugador 2", "プレイヤー2", "Joueur 2"},
    {"Controller 1", "Controle 1", "Mando 1", "コントローラー1", "Manette 1"},
    {"Controller 2", "Controle 2", "Mando 2", "コントローラー2", "Manette 2"},
    {"Back to the usual layout", "Voltar ao layout padrão", "Volver a la disposición habitual", "標準の配置に戻す",
     "Revenir à la disposition habituelle"},
    {"The keyboard and the first gamepad. Click a button here, then press the key or the gamepad button for it.",
     "O teclado e o primeiro controle. Clique num botão aqui e depois aperte a tecla ou o botão do controle para ele.",
     "El teclado y el primer mando. Haz clic en un botón aquí y luego pulsa la tecla o el botón del mando para él.",
     "キーボードと1台目のゲームパッド。ここでボタンをクリックし、割り当てるキーかゲームパッドのボタンを押してください。",
     "Le clavier et la première manette. Cliquez ici sur un bouton, puis appuyez sur la touche ou le bouton de "
     "manette voulu."},
    {"The keyboard and the second gamepad. Click a button here, then press the key or the gamepad button for it.",
     "O teclado e o segundo controle. Clique num botão aqui e depois aperte a tecla ou o botão do controle para ele.",
     "El teclado y el segundo mando. Haz clic en un botón aquí y luego pulsa la tecla o el botón del mando para él.",
     "キーボードと2台目のゲームパッド。ここでボタンをクリックし、割り当てるキーかゲームパッドのボタンを押してください。",
     "Le clavier et la deuxième manette. Cliquez ici sur un bouton, puis appuyez sur la touche ou le bouton de "
     "manette voulu."},
    {"Press a button...", "Pressione um botão...", "Pulsa un botón...", "ボタンを押してください…",
     "Appuyez sur un bouton…"},
    {"Press a key...", "Pressione uma tecla...", "Pulsa una tecla...", "キーを押してください…", "Appuyez sur une touche…"},
    {"Search features", "Buscar recursos", "Buscar funciones", "機能を検索", "Rechercher des fonctions"},
    {"Enhanced: recommended", "Melhorado: recomendado", "Mejorado: recomendado", "拡張：おすすめ",
     "Amélioré : recommandé"},
    {"Custom", "Personalizado", "Personalizado", "カスタム", "Personnalisé"},
    {"Cancel", "Cancelar", "Cancelar", "キャンセル", "Annuler"},
    {"Use this folder", "Usar esta pasta", "Usar esta carpeta", "このフォルダーを使う", "Utiliser ce dossier"},
    {"Clear", "Limpar", "Borrar", "クリア", "Effacer"},
}};
// clang-format on

}  // namespace

std::span<const WordRow, kLauncherWordRows> localize_words() { return kWords; }

std::string localize(const char* text) {
    if (!text) return {};
    const int lang = language();
    if (lang == 0) return text;
    const std::string key = text;
    // The game menu's table first, so both programs show one word for one
    // text; a row whose translation equals the key falls through.
    std::string found = port::Localize(key, lang);
    if (found != key) return found;
    for (const WordRow& row : kWords)
        if (std::strcmp(row[0], text) == 0) return row[size_t(lang)];
    return key;
}

}  // namespace ui
